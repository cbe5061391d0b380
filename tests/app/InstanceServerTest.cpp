// The command socket between a running program and a command, in-process with real sockets: who may listen where,
// who a command talks to, and what a flood of idle connections, a vanished socket file or a program that takes a
// request and never answers do to it.

#include "app/InstanceServer.h"
#include "app/InstanceClient.h"
#include "app/InstanceNames.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalSocket.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr uid_t kNobody = 65534;

// Runs work on its own thread (it blocks on the socket) while this thread serves the server's events.
template <typename Work> auto WhileServing(Work work) {
    decltype(work()) result{};
    std::atomic<bool> done{false};
    std::thread asking([&] {
        result = work();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    asking.join();
    return result;
}

// Whether the other end has hung up on fd (nothing more will come).
bool HungUp(int fd) {
    char byte = 0;
    const ssize_t count = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN);
}

// A socket bound and listening at path that nobody accepts on.
int ListeningSocketAt(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void PrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
}

class InstanceServerTest : public ::testing::Test {
protected:
    InstanceServerTest() { m_names = NamesIn(m_dir / "run"); }

    static InstanceNames NamesIn(const std::filesystem::path& folder) {
        InstanceNames names;
        names.socketFolder = QString::fromStdString(folder.string());
        names.socketName = QString::fromStdString((folder / "quillmoor.socket").string());
        return names;
    }

    std::unique_ptr<InstanceServer> MakeServer(InstanceServerLimits limits = {}) {
        return std::make_unique<InstanceServer>(
            m_names.socketFolder, m_names.socketName,
            [this](const QJsonObject& request) {
                ++m_requests;
                return QJsonObject{{QStringLiteral("echo"), request}};
            },
            [this](const QString& line) { m_reports.push_back(line.toStdString()); }, limits);
    }

    InstanceAnswer Ask() {
        return WhileServing([this] { return AskInstance(m_names, {{QStringLiteral("request"), 1}}); });
    }

    std::filesystem::path SocketPath() const { return m_names.socketName.toStdString(); }

    TempDir m_dir;
    InstanceNames m_names;
    int m_requests = 0;
    std::vector<std::string> m_reports;
};

TEST_F(InstanceServerTest, MakesItsPrivateFolderAnswersAndRemovesOnlyItsOwnSocket) {
    auto server = MakeServer();
    ASSERT_TRUE(server->Listen()) << server->ErrorString().toStdString();
    struct stat folder {};
    ASSERT_EQ(::lstat(m_names.socketFolder.toUtf8().constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const InstanceAnswer answer = Ask();
    ASSERT_EQ(answer.outcome, InstanceAnswer::Outcome::Answered) << answer.problem.toStdString();
    EXPECT_EQ(answer.answer.value(QStringLiteral("echo")).toObject().value(QStringLiteral("request")).toInt(), 1);
    EXPECT_EQ(answer.peerPid, ::getpid());

    // A file put where the socket was is someone else's: closing leaves it.
    std::filesystem::remove(SocketPath());
    WriteFileBytes(SocketPath(), "not ours");
    server->Close();
    EXPECT_EQ(ReadFileBytes(SocketPath()), "not ours");
}

struct PlaceCase {
    const char* name;
    bool needsRoot; // chown to another user
    // Prepares the place, which does not exist before; returns a listener it left there, or -1.
    std::function<int(const std::filesystem::path& folder)> spoil;
    const char* reason; // a part of the refusal
};

class SocketPlaceTest : public InstanceServerTest, public ::testing::WithParamInterface<PlaceCase> {};

// Neither end uses a place another user could have prepared: the server does not listen and removes nothing, and
// a command sends nothing (the listener the test leaves there sees no connection).
TEST_P(SocketPlaceTest, NeitherEndUsesAPlaceThatIsNotTheUsersOwn) {
    const PlaceCase& place = GetParam();
    if (place.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "making a file of another user needs the superuser";
    }
    const int listener = place.spoil(m_names.socketFolder.toStdString());
    struct stat before {};
    const bool socketPathTaken = ::lstat(SocketPath().c_str(), &before) == 0;

    auto server = MakeServer();
    EXPECT_FALSE(server->Listen());
    EXPECT_THAT(server->ErrorString().toStdString(), HasSubstr(place.reason));
    server.reset();

    const InstanceAnswer answer = AskInstance(m_names, {{QStringLiteral("request"), 1}}, 2s);
    EXPECT_EQ(answer.outcome, InstanceAnswer::Outcome::Unsafe);
    EXPECT_THAT(answer.problem.toStdString(), HasSubstr(place.reason));
    EXPECT_EQ(m_requests, 0);
    if (listener >= 0) {
        EXPECT_LT(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK), 0) << "the command connected";
        ::close(listener);
    }
    if (socketPathTaken) {
        struct stat after {};
        ASSERT_EQ(::lstat(SocketPath().c_str(), &after), 0) << "removed";
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SocketPlaceTest,
    ::testing::Values(PlaceCase{"FolderOfAnotherUser", true,
                                [](const auto& folder) {
                                    PrivateFolder(folder);
                                    EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
                                    return -1;
                                },
                                "belongs to user 65534"},
                      PlaceCase{"FolderOpenToOthers", false,
                                [](const auto& folder) {
                                    std::filesystem::create_directory(folder);
                                    ::chmod(folder.c_str(), 0755);
                                    return ListeningSocketAt(folder / "quillmoor.socket");
                                },
                                "is open to other users (mode 0755); it must be 0700"},
                      PlaceCase{"LinkInsteadOfAFolder", false,
                                [](const auto& folder) {
                                    PrivateFolder(folder.string() + "-real");
                                    std::filesystem::create_directory_symlink(folder.string() + "-real", folder);
                                    return -1;
                                },
                                "is not a folder"},
                      PlaceCase{"FolderAtTheSocketPath", false,
                                [](const auto& folder) {
                                    PrivateFolder(folder);
                                    std::filesystem::create_directory(folder / "quillmoor.socket");
                                    return -1;
                                },
                                "quillmoor.socket is a folder, not a socket"},
                      PlaceCase{"FileAtTheSocketPath", false,
                                [](const auto& folder) {
                                    PrivateFolder(folder);
                                    WriteFileBytes(folder / "quillmoor.socket", "");
                                    return -1;
                                },
                                "quillmoor.socket is not a socket"},
                      PlaceCase{"SocketOfAnotherUser", true,
                                [](const auto& folder) {
                                    PrivateFolder(folder);
                                    const int listener = ListeningSocketAt(folder / "quillmoor.socket");
                                    EXPECT_EQ(::lchown((folder / "quillmoor.socket").c_str(), kNobody, kNobody), 0);
                                    return listener;
                                },
                                "belongs to user 65534"}),
    [](const ::testing::TestParamInfo<PlaceCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The socket file and its folder are the user's, but the program listening on it runs as someone else.
TEST_F(InstanceServerTest, ACommandSendsNothingToAPeerOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a listener of another user needs the superuser";
    }
    const std::filesystem::path folder = m_names.socketFolder.toStdString();
    PrivateFolder(folder);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The listener's credentials are taken when it starts listening: the child does that as user nobody.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0 ||
            ::listen(fd, 8) != 0) {
            ::_exit(1);
        }
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(fd);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    const InstanceAnswer answer = AskInstance(m_names, {{QStringLiteral("request"), 1}}, 2s);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(answer.outcome, InstanceAnswer::Outcome::Unsafe);
    EXPECT_THAT(answer.problem.toStdString(), HasSubstr("runs as user 65534"));
}

// A process of another user that reaches the socket is hung up on before it is read, and the program logs who it was.
TEST_F(InstanceServerTest, TheProgramHangsUpOnAPeerOfAnotherUserAndLogsIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a peer of another user needs the superuser";
    }
    auto server = MakeServer();
    ASSERT_TRUE(server->Listen());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The kernel takes the peer's user from the connecting process's effective user; the file-system user stays the
    // superuser's, so the private folder still lets the child reach the socket.
    // Made before the fork: the child of a threaded process only makes system calls.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(kNobody, kNobody, 0) != 0 || ::setresuid(0, kNobody, 0) != 0) {
            ::_exit(1);
        }
        ::setfsuid(0);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(2);
        }
        [[maybe_unused]] const ssize_t sent = ::write(fd, "{\"request\":1}\n", 14);
        char byte = 0;
        // Hung up on: the read ends without a byte (or with a reset, the request being unread).
        const ssize_t answered = ::read(fd, &byte, 1);
        [[maybe_unused]] const ssize_t done = ::write(ready[1], answered <= 0 ? "0" : "x", 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    EXPECT_TRUE(Eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return !m_reports.empty();
        },
        10s));
    char outcome = 0;
    EXPECT_EQ(::read(ready[0], &outcome, 1), 1);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not connect";
    EXPECT_EQ(outcome, '0') << "the program answered a peer of another user";
    EXPECT_EQ(m_requests, 0);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_THAT(m_reports[0], ::testing::MatchesRegex("commands: refused process [0-9]+, which runs as user 65534, "
                                                      "not as this user \\(0\\)"));
}

// A program that takes the connection and never answers (stopped, stuck) costs a command one deadline.
TEST_F(InstanceServerTest, AListenerThatNeverAnswersEndsTheExchangeAtItsDeadline) {
    PrivateFolder(m_names.socketFolder.toStdString());
    const int listener = ListeningSocketAt(SocketPath());
    ASSERT_GE(listener, 0);
    const InstanceAnswer answer = AskInstance(m_names, {{QStringLiteral("request"), 1}}, 300ms);
    ::close(listener);
    EXPECT_EQ(answer.outcome, InstanceAnswer::Outcome::NoAnswer);
    EXPECT_EQ(answer.peerPid, ::getpid());
}

TEST_F(InstanceServerTest, IdleConnectionsAreBoundedAndTimedOutAndTheSocketStaysUsable) {
    InstanceServerLimits limits;
    limits.connections = 4;
    limits.request = 1s;
    auto server = MakeServer(limits);
    ASSERT_TRUE(server->Listen());

    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(ConnectLocalSocket(SocketPath(), "{\"request\":"));
        ASSERT_GE(idle.back(), 0);
    }
    // The server takes the four; one more is hung up on at once, while the four are still waiting.
    const int extra = ConnectLocalSocket(SocketPath(), "{\"request\":");
    ASSERT_GE(extra, 0);
    bool extraRefusedFirst = false;
    ASSERT_TRUE(Eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (HungUp(extra)) {
                extraRefusedFirst = !HungUp(idle[0]);
                return true;
            }
            return false;
        },
        10s));
    EXPECT_TRUE(extraRefusedFirst);
    // Their time runs out; then a command is answered again.
    ASSERT_TRUE(Eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return std::all_of(idle.begin(), idle.end(), HungUp);
        },
        10s));
    EXPECT_EQ(Ask().outcome, InstanceAnswer::Outcome::Answered);
    EXPECT_EQ(m_requests, 1);
    for (const int fd : idle) {
        ::close(fd);
    }
    ::close(extra);
}

TEST_F(InstanceServerTest, ASocketFileThatVanishesIsMadeAgain) {
    InstanceServerLimits limits;
    limits.fileCheck = 20ms;
    auto server = MakeServer(limits);
    ASSERT_TRUE(server->Listen());
    std::filesystem::remove(SocketPath());
    ASSERT_TRUE(Eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return std::filesystem::exists(SocketPath());
        },
        10s));
    EXPECT_EQ(Ask().outcome, InstanceAnswer::Outcome::Answered);
    EXPECT_THAT(m_reports, ::testing::ElementsAre("commands: the socket " + SocketPath().string() +
                                                  " was removed; made it again"));
}

} // namespace
