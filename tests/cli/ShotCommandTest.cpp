// `shot FILE` writes only regular files: whatever else stands at FILE (a folder,
// a FIFO, a device node) is refused and left alone, and a symbolic link is
// written through to the file it names, staying a link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "cli/Driver.h"
#include "tests/support/WorldTest.h"

namespace fs = std::filesystem;

namespace {

// Runs the driver inside the test process, with no child program, and gives each test a fresh
// folder for its targets. The world of the base class is set up before that folder and torn down
// after it.
class ShotCommandTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        char tmpl[] = "/tmp/tollvane-shot-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        WorldTest::TearDown();
    }
    // Executes one command and returns what it printed to std::cout. The old buffer has to go back
    // before out is destroyed, or std::cout would be left pointing at a dead one.
    std::string Run(const std::string& line) {
        std::ostringstream out;
        auto* old = std::cout.rdbuf(out.rdbuf());
        driver_.Execute(line);
        std::cout.rdbuf(old);
        return out.str();
    }
    // Compares the eight bytes of the PNG signature only, not the picture. A missing file or one
    // shorter than eight bytes leaves the stream failed, so the result is false.
    static bool IsPng(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        char magic[8] = {};
        in.read(magic, sizeof magic);
        return in && std::string(magic, sizeof magic) == "\x89PNG\r\n\x1a\n";
    }
    fs::path dir_;
    // One driver serves a whole test, so its line numbers and its count of failures run on from
    // one command to the next.
    tollvane::cli::Driver driver_{tollvane::cli::Options{}};
};

TEST_F(ShotCommandTest, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: cannot be made by this user
        fs::file_type type;                         // what stands at the path, before and after
        const char* reason;
    };
    // create_symlink returns nothing, so the comma expression supplies the true. The target "pipe"
    // is relative and resolves in the link's own folder, dir_, and link-loop.png names itself, so
    // following it never ends.
    const Case cases[] = {
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }, fs::file_type::directory,
         "it is a folder"},
        {"fifo", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, fs::file_type::fifo,
         "it is not a regular file"},
        // The kind of node /dev/full is; only root may make one.
        {"device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0; },
         fs::file_type::character, "it is not a regular file"},
        {"link-to-device", [](const fs::path& p) { return fs::create_symlink("/dev/null", p), true; },
         fs::file_type::symlink, "it is not a regular file"},
        {"link-to-fifo",
         [this](const fs::path& p) {
             return ::mkfifo((dir_ / "pipe").c_str(), 0600) == 0 && (fs::create_symlink("pipe", p), true);
         },
         fs::file_type::symlink, "it is not a regular file"},
        {"link-loop", [](const fs::path& p) { return fs::create_symlink(p.filename(), p), true; },
         fs::file_type::symlink, "it leads through too many symbolic links"},
    };
    int line = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = dir_ / (std::string(c.name) + ".png");
        if (!c.make(at)) {
            EXPECT_NE(::geteuid(), 0u) << "root makes every case";
            continue;
        }
        const auto before = fs::symlink_status(at);
        const std::string expected = "error: line " + std::to_string(++line) + ": the screen could not be captured to '" +
                                     at.string() + "': " + c.reason + "\n";
        EXPECT_EQ(Run("shot " + at.string()), expected);
        // The type is that of the entry itself, not of what a link leads to, so a link replaced by
        // a regular file would show here.
        EXPECT_EQ(fs::symlink_status(at).type(), c.type);
        EXPECT_EQ(fs::symlink_status(at).type(), before.type());
        // The driver runs in this process, so getpid() gives the same number that would be in the
        // name of its temporary file.
        EXPECT_FALSE(fs::exists(at.string() + ".tmp-" + std::to_string(::getpid())));
    }
    // A final look at the real device behind link-to-device: run as root, a replaced node would
    // harm the whole system.
    EXPECT_EQ(fs::symlink_status("/dev/null").type(), fs::file_type::character);
}

TEST_F(ShotCommandTest, ALinkIsWrittenThroughToItsFileAndStaysALink) {
    fs::create_directory(dir_ / "pictures");
    std::ofstream(dir_ / "pictures" / "old.png") << "an older picture";
    struct Case {
        const char* link;
        fs::path target;    // what the link holds
        fs::path written;   // the file the picture goes into
    };
    // The order matters: chain.png leads to absolute.png, which the first round creates and leaves
    // in place.
    const Case cases[] = {
        {"absolute.png", dir_ / "pictures" / "old.png", dir_ / "pictures" / "old.png"},
        {"relative.png", "pictures/new.png", dir_ / "pictures" / "new.png"},  // not there yet
        {"chain.png", "absolute.png", dir_ / "pictures" / "old.png"},        // a link to a link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const fs::path link = dir_ / c.link;
        fs::create_symlink(c.target, link);
        // The answer names the file at the end of the links, not the path that was given: for
        // relative.png it is pictures/new.png under dir_.
        EXPECT_EQ(Run("shot " + link.string()), "shot " + c.written.string() + "\n");
        EXPECT_TRUE(fs::is_symlink(link));
        // read_symlink returns the text stored in the link, so a relative target must still be
        // relative after the write.
        EXPECT_EQ(fs::read_symlink(link), c.target);
        EXPECT_TRUE(IsPng(c.written));
    }
    EXPECT_EQ(driver_.failures(), 0);
}

}  // namespace
