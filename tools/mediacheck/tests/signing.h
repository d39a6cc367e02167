// Files signed as a release signs them (osslsigncode, Authenticode), by a
// throwaway authority made with openssl for the test run: a CA of its own and
// a code-signing certificate it issued.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace signing {

// The subject of the signer's certificate, as the check reports it.
inline constexpr std::string_view kSignerSubject = "CN=Throwaway test signer, O=Tamvex Test";

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program by its argument vector (no shell between), its output into
// log; whether it exited with 0.
inline bool RunTool(const std::vector<std::string>& words, const std::string& log)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Authority {
    std::string folder;  // empty: none could be made
    std::string log;
};

// Made once for the test program, in a temporary folder that stays until it ends.
inline const Authority& TestAuthority()
{
    static const Authority authority = [] {
        Authority made;
        std::string pattern = (std::filesystem::temp_directory_path() / "mediacheck-keys-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return made;
        std::string at = pattern + "/";
        made.log = at + "openssl.log";
        WriteFile(at + "signer.cnf", "[signer]\nbasicConstraints=critical,CA:FALSE\n"
                                     "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
        bool ok =
            RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at + "ca.key", "-out",
                     at + "ca.pem", "-days", "2", "-subj", "/CN=Throwaway test CA", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                    made.log) &&
            RunTool({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", at + "signer.key", "-out",
                     at + "signer.csr", "-subj", "/O=Tamvex Test/CN=Throwaway test signer"},
                    made.log) &&
            RunTool({"openssl", "x509", "-req", "-in", at + "signer.csr", "-CA", at + "ca.pem", "-CAkey",
                     at + "ca.key", "-CAcreateserial", "-out", at + "signer.pem", "-days", "2", "-extfile",
                     at + "signer.cnf", "-extensions", "signer"},
                    made.log);
        if (ok)
            made.folder = pattern;
        // Gone with the test program.
        static std::string remove = pattern;
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove, ignored);
        });
        return made;
    }();
    return authority;
}

// The file signed with the digest algorithm ("sha256", "sha1"); empty when
// signing failed (the test says why).
inline std::string Signed(std::string_view file, std::string_view digest = "sha256")
{
    const Authority& authority = TestAuthority();
    EXPECT_FALSE(authority.folder.empty()) << "no throwaway authority: see " << authority.log;
    if (authority.folder.empty())
        return std::string();
    static int count = 0;
    std::string stem = authority.folder + "/file" + std::to_string(++count);
    WriteFile(stem + ".in", file);
    std::string log = stem + ".log";
    bool ok = RunTool({"osslsigncode", "sign", "-certs", authority.folder + "/signer.pem", "-key",
                       authority.folder + "/signer.key", "-h", std::string(digest), "-n", "TamvexKit", "-in",
                       stem + ".in", "-out", stem + ".out"},
                      log);
    EXPECT_TRUE(ok) << "osslsigncode could not sign: " << ReadFile(log);
    return ok ? ReadFile(stem + ".out") : std::string();
}

}  // namespace signing
