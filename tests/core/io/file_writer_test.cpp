// The one write path: a failure at any step, on a real full disk or injected, leaves the old file
// byte for byte, no temporary file behind, and one error that names the system's reason.
#include "core/io/file_writer.h"
#include "core/io/text_io.h"
#include "support/small_disk.h"
#include "support/test_support.h"
#include "support/write_faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::read_file;
using testing_support::FaultGuard;
using testing_support::SmallDisk;
using testing_support::write_file;

namespace {

// Fails `step` with `error` the first `times` it is reached.
WriteFault fail_at(WriteStep step, int error, int times = 1000)
{
    // The count sits behind a shared pointer because the lambda captures by value and its captures
    // are const when it is called; every copy of it also draws on the same count.
    auto left = std::make_shared<int>(times);
    // The step is compared first, so other steps do not use up the count. With `times` 1 the first
    // match sees 1 > 0 and returns the error, the next sees 0 and returns 0, which means no fault.
    return [=](WriteStep s, const QString&) { return s == step && (*left)-- > 0 ? error : 0; };
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is in
// "aaa" twice.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Hidden names are listed so that a leftover temporary file with a leading dot shows up, and
// sorting lets callers compare with a fixed list. Subfolders, FIFOs and sockets are left out by
// these filters.
QStringList folder_entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QByteArray kOld = "the document that was there\n";

} // namespace

// Each case injects one error at one step and expects an exception that carries both. Write comes
// with two different errors, so the reported reason has to follow the error code and not just the
// step.
TEST(FileWriter, a_failure_at_any_step_keeps_the_old_file_and_names_the_reason_once)
{
    const struct {
        WriteStep step;
        int error;
    } cases[] = {
        {WriteStep::CreateTemporary, ENOSPC}, {WriteStep::Write, ENOSPC}, {WriteStep::Write, EDQUOT},
        {WriteStep::Sync, EIO},               {WriteStep::Close, ENOSPC}, {WriteStep::Rename, EXDEV},
    };
    for (const auto& c : cases) {
        // Taken from the system and not spelled out here, so the check holds whatever wording the
        // platform has for the code.
        const std::string reason = std::strerror(c.error);
        SCOPED_TRACE(reason);
        QTemporaryDir dir;
        const QString target = dir.filePath("out.docx");
        write_file(target, kOld);
        // With the default count the step fails again on a repeated try, so trying a second time
        // could not hide the error.
        const FaultGuard fault(fail_at(c.step, c.error));
        try {
            // Differs from the old content in both length and bytes, so even a partly replaced
            // file fails the comparison below.
            write_file_atomically(target, QByteArray(100000, 'n'));
            ADD_FAILURE() << "the write was reported as done";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.step(), c.step);
            EXPECT_EQ(e.error_code(), c.error);
            // Exactly one: a message built in layers could repeat the reason or the path, and zero
            // would mean it was lost.
            EXPECT_EQ(occurrences(e.what(), reason), 1u) << e.what();
            EXPECT_EQ(occurrences(e.what(), target.toStdString()), 1u) << e.what();
        }
        EXPECT_EQ(read_file(target), kOld);
        EXPECT_EQ(folder_entries(dir.path()), QStringList{"out.docx"});
    }
}

TEST(FileWriter, a_real_full_disk_keeps_the_old_file)
{
    SmallDisk disk;
    // The skip leaves the test at once, so nothing below runs without a mounted disk.
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    const QString target = disk.path("out.pdf");
    write_file(target, kOld);
    // A small write that only the final flush would send to a full disk, and a large one that
    // runs out of room half way.
    const struct {
        const char* name;
        qint64 left_free;
        QByteArray bytes;
    } cases[] = {
        {"small write, disk full", 0, QByteArray(300, 's')},
        {"large write, disk nearly full", 8192, QByteArray(200000, 'l')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the room the last round took before the disk is filled to a new level. In the
        // first round there is no such file and the call just returns false.
        QFile::remove(disk.path("filler"));
        disk.fill_leaving(c.left_free);
        try {
            write_file_atomically(target, c.bytes);
            ADD_FAILURE() << "the write was reported as done";
        } catch (const FileWriteError& e) {
            // The text is fixed here because the error comes from the real disk and no code was
            // injected to look it up by.
            EXPECT_EQ(occurrences(e.what(), "No space left on device"), 1u) << e.what();
        }
        EXPECT_EQ(read_file(target), kOld);
        EXPECT_EQ(folder_entries(disk.path()), QStringList({"filler", "out.pdf"}));
    }
    // With room again the same target can be replaced, which shows that the refusals above came
    // from the full disk and left nothing behind that blocks a later write.
    QFile::remove(disk.path("filler"));
    write_file_atomically(target, "new");
    EXPECT_EQ(read_file(target), "new");
}

TEST(FileWriter, a_link_is_followed_and_the_files_permissions_are_kept)
{
    QTemporaryDir dir;
    // The link on another file system where one can be mounted: the temporary file must go
    // beside the file, as a rename cannot cross file systems.
    SmallDisk disk;
    // Without a mounted disk the link goes to a subfolder of `dir`. The listing of `dir` below is
    // not disturbed by it, as `folder_entries` leaves folders out.
    const QString link_folder = disk.mounted() ? disk.path() : dir.filePath("links");
    QDir().mkpath(link_folder);
    const QString real = dir.filePath("real.yaml");
    const QString link = QDir(link_folder).filePath("link.yaml");
    write_file(real, kOld);
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::link(real, link));

    write_file_atomically(link, "new");
    // A rename onto the path as given would have put a regular file where the link was and left
    // `real` with the old text.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read_file(real), "new");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &status), 0);
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky: 0100600 becomes 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(folder_entries(dir.path()), QStringList({"real.yaml"}));
    EXPECT_EQ(folder_entries(link_folder), QStringList({"link.yaml"}));
}

TEST(FileWriter, writing_in_place_replaces_the_content_or_puts_the_old_one_back)
{
    // One content is shorter than the 28 old bytes and one is longer. Writing 5 bytes over 28
    // without cutting the file would leave 23 old bytes at the end.
    for (const QByteArray& bytes : {QByteArray("short"), QByteArray(5000, 'L')}) {
        QTemporaryDir dir;
        const QString target = dir.filePath("user_config.yaml");
        write_file(target, kOld);
        write_file_in_place(target, bytes);
        EXPECT_EQ(read_file(target), bytes);
    }

    for (const WriteStep step : {WriteStep::Write, WriteStep::Truncate, WriteStep::Sync}) {
        SCOPED_TRACE(int(step));
        QTemporaryDir dir;
        const QString target = dir.filePath("user_config.yaml");
        write_file(target, kOld);
        // The step fails only once, so that the writes that put the old content back can succeed.
        const FaultGuard fault(fail_at(step, ENOSPC, 1));
        try {
            // Much longer than the old content: where new bytes have already landed, putting the
            // old ones back must also shorten the file.
            write_file_in_place(target, QByteArray(5000, 'L'));
            ADD_FAILURE() << "the write was reported as done";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(occurrences(e.what(), "No space left on device"), 1u) << e.what();
        }
        EXPECT_EQ(read_file(target), kOld);
    }
}

TEST(FileReader, only_regular_files_within_the_limit_are_read)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.md");
    // An ordinary open of a FIFO for reading waits for a writer, and none ever comes here, so a
    // reader that did not look at the file type first would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The link itself has a harmless name; the refusal has to come from what it leads to, a device
    // that never reaches an end.
    const QString zero_link = dir.filePath("zero.md");
    ASSERT_TRUE(QFile::link("/dev/zero", zero_link));
    const QString big = dir.filePath("big.md");
    // One byte over the limit of 4096 used below. The last line of the test reads the same file
    // with a limit of 4097, so a file of exactly the limit is accepted.
    write_file(big, QByteArray(4097, 'x'));

    const struct {
        QString path;
        const char* message;
    } refused[] = {
        {fifo, "is not a regular file"},
        {zero_link, "is not a regular file"},
        {"/dev/urandom", "is not a regular file"},
        {dir.path(), "is a folder"},
        {big, "is larger than"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            read_file_bytes(c.path, 4096);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(read_file_bytes(big, 4097).size(), 4097);
}

TEST(FileReader, utf16_with_its_mark_reads_as_the_same_text_and_damage_is_named)
{
    QTemporaryDir dir;
    // The literal is split before "berschrift" because a hex escape takes in every hex digit that
    // follows, and "b" is one. The four-byte character is U+1F600, which UTF-16 needs two units
    // for.
    const QString text = QString::fromUtf8("# \xC3\x9C" "berschrift \xF0\x9F\x98\x80\n\nZeile zwei\n");
    auto utf16 = [&](bool little) {
        QByteArray out;
        // Goes through UTF-16 units and not characters, so U+1F600 is written as the pair D83D
        // DE00. The leading mark comes out as FF FE in little endian and FE FF in big endian.
        for (const QChar c : QChar(0xFEFF) + text) {
            const char16_t u = c.unicode();
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += little ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
        }
        return out;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } good[] = {
        {"utf-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-16 little endian", utf16(true)},
        {"utf-16 big endian", utf16(false)},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath("in.md");
        write_file(file, c.bytes);
        // The mark is kept: all three encodings give the same string beginning with U+FEFF, and
        // the same UTF-8 bytes with the mark in front from the other reader.
        EXPECT_EQ(read_utf8_file(file), QChar(0xFEFF) + text);
        EXPECT_EQ(read_text_file_utf8(file), "\xEF\xBB\xBF" + text.toUtf8());
    }
    // Offsets are in bytes from the start of the file, with the mark counted. In the second case
    // D83D stands at offset 2 and is followed by 0041, not by a low surrogate; in the third, 0041
    // at offset 2 is fine and DE00 at offset 4 has no high surrogate before it.
    const struct {
        const char* name;
        // The UTF-16 literals are given their length of 6, as a QByteArray made from a bare
        // pointer would end at the first zero byte.
        QByteArray bytes;
        const char* message;
    } bad[] = {
        {"utf-16 cut in the middle of a unit", utf16(true).chopped(1), "is not valid UTF-16 (a lone byte at the end at offset"},
        {"a lone high surrogate", QByteArray("\xFF\xFE\x3D\xD8\x41\x00", 6), "(an unpaired surrogate at offset 2)"},
        {"a lone low surrogate", QByteArray("\xFE\xFF\x00\x41\xDE\x00", 6), "(an unpaired surrogate at offset 4)"},
        {"neither", QByteArray("ab\xFF" "cd"), "is not valid UTF-8 (byte 0xff at offset 2)"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath("bad.md");
        write_file(file, c.bytes);
        try {
            read_utf8_file(file);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.md"), std::string::npos) << e.what();
        }
    }
}

// A link is followed only where the kernel's protected-symlink rule would follow it: never one
// of another user in a sticky folder that everyone may write to. Nothing but a regular file (or
// a link to one) is ever replaced.
TEST(FileWriter, links_of_others_in_shared_folders_and_things_that_are_not_files_are_never_written_through)
{
    QTemporaryDir dir;
    const bool root = ::geteuid() == 0;
    const uid_t other = 65534;  // nobody
    const QString shared = dir.filePath("shared");
    const QString own = dir.filePath("own");
    QDir().mkpath(shared);
    QDir().mkpath(own);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    // Lies outside both folders, so it changes only when a write goes through a link.
    const QString precious = dir.filePath("precious.txt");

    struct Case {
        const char* name;
        QString folder;
        bool link;
        uid_t link_owner;        // when `link`
        bool needs_root;         // to give the link or the folder another owner
        uid_t folder_owner;      // of `folder`, when root
        bool written;            // through to `precious`
        const char* message;     // when refused
    };
    const uid_t me = ::geteuid();
    // A link is followed if its folder is not both sticky and writable by everyone, if the writer
    // owns the link, or if the folder's owner does. The third case meets none of these: `other`
    // owns the link and user 0 the folder. The fourth differs only in the folder's owner and is
    // allowed.
    const Case cases[] = {
        {"own link in a shared folder", shared, true, me, false, me, true, ""},
        {"another's link in a private folder", own, true, other, true, me, true, ""},
        {"another's link in a shared folder", shared, true, other, true, 0, false,
         "is a symbolic link of another user in the shared folder"},
        {"the folder owner's link in its shared folder", shared, true, other, true, other, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root)
            continue;  // only root can give a link another owner
        // Set afresh for each case, since an allowed write leaves "new" in it.
        write_file(precious, kOld);
        // The cases share a folder and want different owners for it, so the owner is set again
        // every time.
        if (root) {
            ASSERT_EQ(::chown(QFile::encodeName(c.folder).constData(), c.folder_owner, 0), 0);
        }
        const QString link = QDir(c.folder).filePath("out.docx");
        // Creating a link does not overwrite an existing name, so the one from the previous case
        // has to go first.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(precious, link));
        if (c.needs_root) {
            // `lchown` changes the link itself, where `chown` would follow it and give away
            // `precious`. A group of -1 leaves the group as it is.
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), c.link_owner, static_cast<gid_t>(-1)), 0);
        }
        try {
            write_file_atomically(link, "new");
            EXPECT_TRUE(c.written);
            EXPECT_EQ(read_file(precious), "new");
        } catch (const FileWriteError& e) {
            EXPECT_FALSE(c.written) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(QFile::encodeName(link).toStdString()), std::string::npos) << e.what();
            EXPECT_EQ(read_file(precious), kOld);
        }
        // Checked after success and refusal alike: neither may turn the link into a regular file.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(folder_entries(c.folder), QStringList({"out.docx"})) << "no temporary file left";
    }

    // Made here, never the system's own (such as /dev/null): a regression would replace them.
    const QString fifo = dir.filePath("pipe.docx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString to_fifo = dir.filePath("to-pipe.docx");
    ASSERT_TRUE(QFile::link(fifo, to_fifo));
    const QString socket_path = dir.filePath("socket.docx");
    // Binding creates the socket's entry in the folder, and that entry stays after the descriptor
    // is closed, so nothing has to listen during the test.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socket_path);
    // `sun_path` is a fixed array, 108 bytes on Linux. Requiring a strictly shorter name keeps the
    // copy inside it and leaves a zero byte from the initialiser at the end.
    ASSERT_LT(encoded.size(), static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    const struct {
        QString path;
        const char* message;
    } not_files[] = {
        {fifo, "it is a named pipe (FIFO), not a file, and is never replaced"},
        {to_fifo, "it is a named pipe (FIFO), not a file, and is never replaced"},
        {socket_path, "it is a socket, not a file, and is never replaced"},
    };
    for (const auto& c : not_files) {
        SCOPED_TRACE(c.path.toStdString());
        for (const bool in_place : {false, true}) {
            try {
                if (in_place)
                    write_file_in_place(c.path, "new");
                else
                    write_file_atomically(c.path, "new");
                ADD_FAILURE() << "written";
            } catch (const FileWriteError& e) {
                // The full wording is asked only of the atomic write; for writing in place it is
                // enough that the message says what the path is not.
                EXPECT_NE(std::string(e.what()).find(in_place ? "not a" : c.message), std::string::npos) << e.what();
            }
        }
    }
    struct stat status {};
    // `lstat` does not follow links, so this proves that the entry itself is still the FIFO after
    // the direct writes and those through `to_fifo`.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// Ended by a signal half way through a write, the program leaves no temporary file beside the
// document, and the old document as it was.
TEST(AtomicFile, a_signal_that_ends_the_program_takes_the_temporary_file_with_it)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        QTemporaryDir dir;
        const QString target = dir.filePath("out.pdf");
        write_file(target, kOld);
        // The signal has to end a process for real, so a child takes it and the parent looks at
        // what is left in the folder.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Nothing here may return into the test program.
            std::signal(signal_number, SIG_DFL);
            try {
                AtomicFile file(target);
                // One mebibyte is written and never committed, so the signal arrives while the new
                // content is still unfinished.
                file.write(QByteArray(1 << 20, 'x'));
                ::raise(signal_number);
            } catch (...) {
            }
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die of the very signal it raised. Had it survived, or had the write
        // thrown, it would reach `_exit(3)` and count as a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(folder_entries(dir.path()), QStringList({"out.pdf"}));
        EXPECT_EQ(read_file(target), kOld);
    }
}

TEST(AtomicFile, pieces_reach_the_file_only_at_the_commit_and_a_failure_keeps_the_old_file)
{
    // Many small pieces (gathered) and large ones (written at once), as a streamed document sends.
    QByteArray expected;
    // Every 500th piece is large, six in all, and the others add 7 bytes to their number. Together
    // that makes 1,831,848 bytes.
    for (int i = 0; i < 3000; ++i)
        expected += QByteArray::number(i) + (i % 500 == 0 ? QByteArray(300000, 'x') : QByteArray(" piece\n"));
    const struct {
        const char* name;
        WriteStep step;  // fails with ENOSPC; OpenExisting: nothing fails
        bool commit;
    } cases[] = {
        {"committed", WriteStep::OpenExisting, true},
        {"given up without a commit", WriteStep::OpenExisting, false},
        {"disk full half way", WriteStep::Write, true},
        {"sync fails", WriteStep::Sync, true},
        {"rename fails", WriteStep::Rename, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("out.pdf");
        write_file(target, kOld);
        const bool fails = c.step != WriteStep::OpenExisting;
        // Set for OpenExisting as well, so the first two cases would fail if an `AtomicFile` ever
        // reached that step.
        const FaultGuard fault(fail_at(c.step, ENOSPC));
        try {
            AtomicFile file(target);
            for (int i = 0, at = 0; i < 3000; ++i) {
                // Must cut at the same places as the loop that built `expected`: piece 0 is 1 +
                // 300000 bytes, piece 12 is 2 + 7.
                const qsizetype size = QByteArray::number(i).size() + (i % 500 == 0 ? 300000 : 7);
                file.write(expected.constData() + at, size);
                at += size;
            }
            // The size counts all bytes handed over, including small pieces that may still be
            // waiting in memory.
            EXPECT_EQ(file.size(), expected.size());
            EXPECT_EQ(read_file(target), kOld) << "nothing reaches the file before the commit";
            if (c.commit)
                file.commit();
            EXPECT_FALSE(fails) << "the write was reported as done";
        } catch (const FileWriteError& e) {
            EXPECT_TRUE(fails) << e.what();
            EXPECT_EQ(e.step(), c.step);
        }
        // The condition is the whole `fails || !c.commit`: the new content is expected only when
        // nothing failed and the commit was made.
        EXPECT_EQ(read_file(target), fails || !c.commit ? kOld : expected);
        EXPECT_EQ(folder_entries(dir.path()), QStringList{"out.pdf"});
    }
}
