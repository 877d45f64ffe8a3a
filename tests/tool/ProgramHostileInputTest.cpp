#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/ToolTestSupport.h"

/*
 * The program under inputs a hostile but fair user would try and under a
 * failing disk: it either answers or says why it cannot, never by a signal,
 * never with a wrong answer reported as success, and never at the cost of
 * a file it was not asked to write.
 */
class ProgramHostileInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-tool-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override
    {
        if (mounted_) {
            umount2(mountPoint().c_str(), MNT_DETACH);
        }
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string path(const std::string &name) const { return directory_ + "/" + name; }
    std::string mountPoint() const { return path("small"); }

    void write(const std::string &where, const std::string &content) const
    {
        FILE *file = fopen(where.c_str(), "wb");
        ASSERT_NE(file, nullptr) << where;
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }

    /* The names in a directory other than "." and "..", sorted. */
    static std::vector<std::string> names(const std::string &where)
    {
        std::vector<std::string> found;
        DIR *listing = opendir(where.c_str());
        if (listing == nullptr) {
            return found;
        }
        for (dirent *entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                found.push_back(entry->d_name);
            }
        }
        closedir(listing);
        std::sort(found.begin(), found.end());
        return found;
    }

    int run(const std::vector<std::string> &arguments, std::string *output)
    {
        return QosToolTest_runProgram(arguments, directory_.c_str(), output);
    }

    /*
     * Runs the program with standard output on the given file (made when
     * missing) and standard error into *errors; an alarm ends a run that
     * waits instead of answering.
     */
    int runWithStandardOutput(const std::vector<std::string> &arguments, const char *standardOutput,
                              std::string *errors)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return -1;
        }
        fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            int target = open(standardOutput, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (target < 0 || dup2(target, STDOUT_FILENO) < 0 || dup2(pipeEnds[1], STDERR_FILENO) < 0 ||
                chdir(directory_.c_str()) != 0) {
                _exit(126);
            }
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            unsetenv("HUVA_QOS_PROFILES");
            unsetenv("ZAZUVERE");
            alarm(60);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(QEL_TOOL_PATH));
            for (const std::string &argument : arguments) {
                argv.push_back(const_cast<char *>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(QEL_TOOL_PATH, argv.data());
            _exit(127);
        }
        close(pipeEnds[1]);
        errors->clear();
        char buffer[4096];
        ssize_t count;
        while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) {
            errors->append(buffer, (size_t)count);
        }
        close(pipeEnds[0]);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }

    std::string directory_;
    bool mounted_ = false;
};

static const char PROFILE_BODY[] =
    "<dds>\n"
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"P\"><datawriter_qos><deadline><period><sec>7</sec><nanosec>0</nanosec></period>"
    "</deadline></datawriter_qos></qos_profile>\n"
    "</qos_library>\n"
    "</dds>\n";

/* Fails until the parser-lifetime fault of documents with a document type declaration is mended. */
TEST_F(ProgramHostileInput, ADocumentTypeWithAnInternalSubsetLoadsOrFailsWithAMessageEveryTime)
{
    write(path("doctype.xml"), std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE dds [ ]>\n") + PROFILE_BODY);
    for (int round = 0; round < 20; ++round) {
        std::string output;
        int status = run({"-qosFile", "doctype.xml", "-qosTag", "datawriter_qos", "-profilePath", "L::P"}, &output);
        ASSERT_TRUE(status == 0 || status == 1) << "round " << round << ", status " << status << "\n" << output;
        if (status == 0) {
            EXPECT_NE(output.find("<sec>7</sec>"), std::string::npos) << output;
        } else {
            EXPECT_TRUE(QosToolTest_endsWith(output, "Failed to load the XML configuration files \n")) << output;
        }
    }
}

struct EntityCase {
    const char *name;
    const char *document;
    const char *message;   /* expat's reason, in the log */
    const char *forbidden; /* what must never be printed */
};

TEST_F(ProgramHostileInput, EntitiesThatAmplifyOrReachOutsideAreRefused)
{
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE dds [\n<!ENTITY a0 \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        std::string reference = "&a" + std::to_string(i - 1) + ";";
        std::string value;
        for (int j = 0; j < 10; ++j) {
            value += reference;
        }
        laughs += "<!ENTITY a" + std::to_string(i) + " \"" + value + "\">\n";
    }
    laughs += "]>\n<dds><qos_library name=\"L\"><qos_profile name=\"&a9;\"/></qos_library></dds>\n";
    const EntityCase cases[] = {
        {"laughs.xml", laughs.c_str(), "amplification", "lollollol"},
        {"outside.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE dds [<!ENTITY outside SYSTEM \"/etc/passwd\">]>\n"
         "<dds><qos_library name=\"L\">&outside;</qos_library></dds>\n",
         "error in processing external entity reference", "root:"},
    };
    for (const EntityCase &c : cases) {
        write(path(c.name), c.document);
        std::string output;
        EXPECT_EQ(run({"-qosFile", c.name, "-qosTag", "datawriter_qos"}, &output), 1) << c.name << "\n" << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.name << "\n" << output;
        EXPECT_EQ(output.find(c.forbidden), std::string::npos) << c.name;
        EXPECT_TRUE(QosToolTest_endsWith(output, "Failed to load the XML configuration files \n")) << output;
    }
}

TEST_F(ProgramHostileInput, AProfileThatInheritsFromItselfIsRefusedWithOneMessage)
{
    write(path("self.xml"), "<dds>\n<qos_library name=\"L\">\n"
                             "<qos_profile name=\"P\"><base_name><element>L::P</element></base_name></qos_profile>\n"
                             "</qos_library>\n</dds>\n");
    std::string output;
    EXPECT_EQ(run({"-qosFile", "self.xml", "-qosTag", "datawriter_qos", "-profilePath", "L::P"}, &output), 1);
    size_t first = output.find("cycle of inheritance");
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find("cycle of inheritance", first + 1), std::string::npos) << output;
    EXPECT_NE(output.find("base_name closes a cycle of inheritance: L::P -> L::P\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("\n<datawriter_qos>\n"), std::string::npos) << output;
}

TEST_F(ProgramHostileInput, AChainOfTwoThousandProfilesPrintsTheLastDeadline)
{
    std::string document = "<dds>\n<qos_library name=\"L\">\n<qos_profile name=\"p0\"/>\n";
    for (int i = 1; i < 2000; ++i) {
        std::string own;
        if (i % 400 == 0 || i == 1999) {
            own = "<datawriter_qos><deadline><period><sec>" + std::to_string(1000 + i) +
                  "</sec><nanosec>0</nanosec></period></deadline></datawriter_qos>";
        }
        document += "<qos_profile name=\"p" + std::to_string(i) + "\"><base_name><element>L::p" +
                    std::to_string(i - 1) + "</element></base_name>" + own + "</qos_profile>\n";
    }
    write(path("chain.xml"), document + "</qos_library>\n</dds>\n");
    for (const char *profile : {"L::p1999", "L::p1998"}) {
        std::string output;
        ASSERT_EQ(run({"-qosFile", "chain.xml", "-qosTag", "datawriter_qos/deadline", "-profilePath", profile},
                      &output),
                  0)
            << output;
        std::string expected = std::string(profile) == "L::p1999" ? "<sec>2999</sec>" : "<sec>2600</sec>";
        EXPECT_NE(output.find(expected), std::string::npos) << profile << "\n" << output;
    }
}

/*
 * Every profile of this ladder names the one below it twice, so a lookup
 * from the top would visit 2^24 ancestors: it gives up with an error and
 * falls back to the library defaults, which must not pass for the answer.
 */
TEST_F(ProgramHostileInput, ALookupThatLogsAnErrorFailsTheRun)
{
    std::string document = "<dds>\n<qos_library name=\"L\">\n<qos_profile name=\"p0\"/>\n";
    for (int i = 1; i <= 24; ++i) {
        std::string below = "<element>L::p" + std::to_string(i - 1) + "</element>";
        document += "<qos_profile name=\"p" + std::to_string(i) + "\"><base_name>" + below + below +
                    "</base_name></qos_profile>\n";
    }
    write(path("ladder.xml"), document + "</qos_library>\n</dds>\n");
    std::string output;
    EXPECT_EQ(run({"-qosFile", "ladder.xml", "-qosTag", "datawriter_qos", "-profilePath", "L::p24"}, &output), 1);
    EXPECT_NE(output.find("inheritance of tag=<datawriter_qos> is cyclic or too deep"), std::string::npos) << output;
    EXPECT_TRUE(QosToolTest_endsWith(output, "Failed to fetch <datawriter_qos> values: the lookup reported errors! \n"))
        << output;
    EXPECT_EQ(output.find("\n<datawriter_qos>\n"), std::string::npos) << output;
}

TEST_F(ProgramHostileInput, AFullDiskLeavesTheOldOutputFileAndNoTemporaryFile)
{
    ASSERT_EQ(mkdir(mountPoint().c_str(), 0700), 0);
    if (mount("tmpfs", mountPoint().c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << strerror(errno) << "); run as root to test";
    }
    mounted_ = true;
    write(path("in.xml"), PROFILE_BODY);
    const std::string old = "<old>the output of an earlier run</old>\n";
    write(mountPoint() + "/out.xml", old);
    /* The rest of the file system taken, but for less room than the QoS text needs. */
    std::string filler(60 * 1024, 'x');
    FILE *file = fopen((mountPoint() + "/filler").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(filler.data(), 1, filler.size(), file);
    fclose(file);
    std::vector<std::string> before = names(mountPoint());

    std::string output;
    EXPECT_EQ(run({"-qosFile", "in.xml", "-qosTag", "datawriter_qos", "-profilePath", "L::P", "-outputFile",
                   mountPoint() + "/out.xml"},
                  &output),
              1)
        << output;
    EXPECT_TRUE(QosToolTest_endsWith(output, "Failed to write file " + mountPoint() + "/out.xml! \n")) << output;
    EXPECT_EQ(QosToolTest_readFile(mountPoint() + "/out.xml"), old);
    EXPECT_EQ(names(mountPoint()), before);
}

TEST_F(ProgramHostileInput, AnOutputFileThatIsALoadedProfileFileIsRefusedByEverySpelling)
{
    write(path("in.xml"), PROFILE_BODY);
    ASSERT_EQ(symlink("in.xml", path("link.xml").c_str()), 0);
    for (const std::string &spelling : {std::string("in.xml"), std::string("./in.xml"), path("in.xml"),
                                        std::string("link.xml"), directory_ + "/../" + directory_.substr(5) +
                                                                     "/in.xml"}) {
        std::string output;
        EXPECT_EQ(run({"-qosFile", "in.xml", "-qosTag", "datawriter_qos", "-profilePath", "L::P", "-outputFile",
                       spelling},
                      &output),
                  2)
            << spelling << "\n" << output;
        EXPECT_TRUE(QosToolTest_endsWith(output, "The output file " + spelling +
                                                     " is one of the profile files loaded; it is not overwritten! \n"))
            << output;
        EXPECT_EQ(QosToolTest_readFile(path("in.xml")), PROFILE_BODY) << spelling;
    }
    /* A file in the working directory is loaded without being named: it is just as protected. */
    write(path("USER_QOS_PROFILES.xml"), PROFILE_BODY);
    std::string output;
    EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-outputFile", "USER_QOS_PROFILES.xml"}, &output), 2) << output;
    EXPECT_EQ(QosToolTest_readFile(path("USER_QOS_PROFILES.xml")), PROFILE_BODY);
}

TEST_F(ProgramHostileInput, AStandardOutputThatCannotBeWrittenFailsTheRun)
{
    std::string errors;
    EXPECT_EQ(runWithStandardOutput({"-qosTag", "datawriter_qos"}, "/dev/full", &errors), 1);
    EXPECT_TRUE(QosToolTest_endsWith(errors, "Failed to write file (standard output)! \n")) << errors;
    EXPECT_EQ(runWithStandardOutput({"-qosTag", "datawriter_qos"}, "/dev/null", &errors), 0) << errors;
}

TEST_F(ProgramHostileInput, SourcesThatAreNoRegularFilesAreRefusedAtOnce)
{
    ASSERT_EQ(mkfifo(path("fifo.xml").c_str(), 0600), 0);
    for (const std::string &source : {std::string("/dev/zero"), std::string("fifo.xml")}) {
        std::string errors;
        EXPECT_EQ(runWithStandardOutput({"-qosFile", source, "-qosTag", "datawriter_qos"},
                                        path("output.txt").c_str(), &errors),
                  1)
            << source << "\n" << errors;
        std::string output = QosToolTest_readFile(path("output.txt"));
        EXPECT_NE(output.find("'" + source + "' is not a regular file"), std::string::npos) << output;
        EXPECT_TRUE(QosToolTest_endsWith(output, "Failed to load the XML configuration files \n")) << output;
    }
}

TEST_F(ProgramHostileInput, ADocumentTypeNamingNoRegularFileFailsAtOnce)
{
    ASSERT_EQ(mkfifo(path("fifo.dtd").c_str(), 0600), 0);
    for (const std::string &dtd : {std::string("fifo.dtd"), std::string("/dev/zero"), std::string(".")}) {
        write(path("typed.xml"), "<?xml version=\"1.0\"?>\n<!DOCTYPE dds SYSTEM \"" + dtd + "\">\n" + PROFILE_BODY);
        std::string errors;
        EXPECT_EQ(runWithStandardOutput({"-qosFile", "typed.xml", "-qosTag", "datawriter_qos", "-profilePath", "L::P"},
                                        path("output.txt").c_str(), &errors),
                  1)
            << dtd << "\n"
            << errors;
        std::string output = QosToolTest_readFile(path("output.txt"));
        EXPECT_NE(output.find("'" + dtd + "' is not a regular file: only regular files are read as DTDs\n"),
                  std::string::npos)
            << output;
        EXPECT_TRUE(QosToolTest_endsWith(output, "Failed to load the XML configuration files \n")) << output;
    }
}

/* The DTD a loaded document names is one of its inputs: printed over, the next run of that document fails. */
TEST_F(ProgramHostileInput, AnOutputFileThatIsTheDtdOfALoadedDocumentIsRefused)
{
    /* The document names the shipped DTD as its own, so it validates as without the declaration. */
    const std::string dtd = QosToolTest_readFile(QEL_SOURCE_DIR "/src/xml/QosProfile.dtd");
    ASSERT_NE(dtd, "<missing>");
    write(path("own.dtd"), dtd);
    write(path("typed.xml"),
          std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE dds SYSTEM \"own.dtd\">\n") + PROFILE_BODY);
    std::string output;
    ASSERT_EQ(run({"-qosFile", "typed.xml", "-qosTag", "datawriter_qos/deadline", "-profilePath", "L::P"}, &output), 0)
        << output;
    EXPECT_NE(output.find("<sec>7</sec>"), std::string::npos) << output;
    for (const std::string &spelling : {std::string("own.dtd"), path("own.dtd")}) {
        EXPECT_EQ(
            run({"-qosFile", "typed.xml", "-qosTag", "datawriter_qos", "-profilePath", "L::P", "-outputFile", spelling},
                &output),
            2)
            << spelling << "\n"
            << output;
        EXPECT_TRUE(QosToolTest_endsWith(output, "The output file " + spelling +
                                                     " is one of the profile files loaded; it is not overwritten! \n"))
            << output;
        EXPECT_TRUE(QosToolTest_readFile(path("own.dtd")) == dtd) << spelling;
    }
}

/*
 * The participant's QoS carries the path the program was started from. A
 * directory named in a legacy encoding, or with a control character, holds
 * bytes that no XML text can carry: they are shown as '?', the rest of the
 * path and every well-formed character as they are, and the run succeeds.
 */
TEST_F(ProgramHostileInput, AProgramPathThatXmlCannotCarryIsPrintedWithEachUnfitByteReplaced)
{
    static const struct {
        const char *directory;
        const char *shown;
    } CASES[] = {
        {"latin1-\xe9t\xe9", "latin1-?t?"},
        {"control-\x01-\x1f", "control-?-?"},
        {"overlong-\xc0\xaf.cut-\xe2\x82", "overlong-??.cut-??"},
        {"surrogate-\xed\xa0\x80", "surrogate-???"},
        {"utf8-\xc3\xa9t\xc3\xa9-\xf0\x9f\x98\x80", "utf8-\xc3\xa9t\xc3\xa9-\xf0\x9f\x98\x80"},
    };
    for (const auto &example : CASES) {
        SCOPED_TRACE(example.shown);
        std::string directory = path(example.directory);
        ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
        std::string program = directory + "/QELXMLOutputUtility";
        ASSERT_EQ(link(QEL_TOOL_PATH, program.c_str()), 0) << strerror(errno);
        std::string output;
        int status =
            QosToolTest_runProgramAt(program.c_str(), {"-qosTag", "participant_qos/property"}, nullptr, &output);
        EXPECT_EQ(status, 0) << output;
        std::string expected = "            <name>dds.sys_info.executable_filepath</name>\n"
                               "            <value>" +
                               path(example.shown) + "/QELXMLOutputUtility</value>\n";
        EXPECT_NE(output.find(expected), std::string::npos) << output;
    }
}

/* A profile value taken from the environment is no XML text either: a byte of another encoding is shown as '?'. */
TEST_F(ProgramHostileInput, AProfileValueFromTheEnvironmentInAnotherEncodingIsPrinted)
{
    write(path("USER_QOS_PROFILES.xml"), "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><datawriter_qos>"
                                         "<publication_name><name>$(QEL_TOOL_TEST_NAME)</name></publication_name>"
                                         "</datawriter_qos></qos_profile></qos_library></dds>\n");
    ASSERT_EQ(setenv("QEL_TOOL_TEST_NAME", "caf\xe9 <&>", 1), 0);
    std::string output;
    int status = run({"-profilePath", "L::P", "-qosTag", "datawriter_qos/publication_name"}, &output);
    unsetenv("QEL_TOOL_TEST_NAME");
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(QosToolTest_endsWith(output, "<publication_name>\n"
                                             "    <name>caf? &lt;&amp;&gt;</name>\n"
                                             "</publication_name>\n"))
        << output;
}
