// Where the command socket lives when the runtime folder is set, unset or not the user's, with real folders in a
// temporary directory standing for /run/user/<uid> and the cache folder; and the peer check both ends make.

#include "app/SocketPlace.h"

#include "tests/support/QStringPrinter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr uid_t kNobody = 65534;

QString Text(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

void MakeFolder(const std::filesystem::path& folder, mode_t mode) {
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

struct FolderCase {
    const char* name;
    std::function<void(const std::filesystem::path& root)> prepare; // makes "runtime" and "run-user" as the case has
    bool runtimeSet;
    const char* chosen; // under root
};

void PrintTo(const FolderCase& folderCase, std::ostream* out) {
    *out << folderCase.name;
}

class RuntimeFolderTest : public ::testing::TestWithParam<FolderCase> {
protected:
    SocketPlace::RuntimePlaces Places(bool runtimeSet) const {
        return {runtimeSet ? Text(m_root / "runtime") : QString(), Text(m_root / "run-user"), Text(m_root / "cache")};
    }
    TempDir m_dir;
    std::filesystem::path m_root = m_dir.Path();
};

TEST_P(RuntimeFolderTest, IsTheFirstPlaceThatIsTheUsersOwn) {
    GetParam().prepare(m_root);
    EXPECT_EQ(SocketPlace::RuntimeFolder(Places(GetParam().runtimeSet)), Text(m_root / GetParam().chosen));
}

INSTANTIATE_TEST_SUITE_P(
    Places, RuntimeFolderTest,
    ::testing::Values(FolderCase{"RuntimeDirSet",
                                 [](const auto& root) {
                                     MakeFolder(root / "runtime", 0700);
                                     MakeFolder(root / "run-user", 0700);
                                 },
                                 true, "runtime"},
                      FolderCase{"RuntimeDirSetButMissing",
                                 [](const auto& root) { MakeFolder(root / "run-user", 0700); }, true, "run-user"},
                      FolderCase{"UnsetRunUserIsTheUsers",
                                 [](const auto& root) { MakeFolder(root / "run-user", 0700); }, false, "run-user"},
                      FolderCase{"UnsetNoRunUser", [](const auto&) {}, false, "cache/quillmoor/run"},
                      FolderCase{"RunUserOpenToOthers", [](const auto& root) { MakeFolder(root / "run-user", 0755); },
                                 false, "cache/quillmoor/run"},
                      FolderCase{"RunUserIsALink",
                                 [](const auto& root) {
                                     MakeFolder(root / "elsewhere", 0700);
                                     std::filesystem::create_directory_symlink(root / "elsewhere", root / "run-user");
                                 },
                                 false, "cache/quillmoor/run"},
                      FolderCase{"RunUserIsAFile", [](const auto& root) { WriteFileBytes(root / "run-user", "x"); },
                                 false, "cache/quillmoor/run"}),
    [](const ::testing::TestParamInfo<FolderCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(RuntimeFolderTest, ARunUserFolderOfAnotherUserIsPassedOver) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs the superuser to make";
    }
    MakeFolder(m_root / "run-user", 0700);
    ASSERT_EQ(::chown((m_root / "run-user").c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(SocketPlace::RuntimeFolder(Places(false)), Text(m_root / "cache/quillmoor/run"));
}

TEST_F(RuntimeFolderTest, TheCacheFallbackIsMadePrivateWithTheFoldersAboveIt) {
    const QString folder = SocketPlace::RuntimeFolder(Places(false));
    EXPECT_EQ(SocketPlace::PrepareFolder(folder), QString());
    struct stat status {};
    ASSERT_EQ(::lstat(folder.toUtf8().constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    // A second start finds it as it left it.
    EXPECT_EQ(SocketPlace::PrepareFolder(folder), QString());
}

TEST(PeerUserTest, OnlyTheUsersOwnProcessesPass) {
    const uid_t own = SocketPlace::OwnUser();
    EXPECT_EQ(SocketPlace::CheckPeerUser(own), QString());
    const uid_t other = own == kNobody ? 0 : kNobody;
    EXPECT_EQ(SocketPlace::CheckPeerUser(other),
              QStringLiteral("runs as user %1, not as this user (%2)").arg(other).arg(own));
}

} // namespace
