#include "store/ProfileStore.h"

#include "model/Calendar.h"
#include "store/PrivateFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSettings>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>

namespace {

QString KeyOf(const QString& section, const QString& entry) {
    return section.isEmpty() ? entry : section + QLatin1Char('/') + entry;
}

// The 32 bits a stored number stands for, or nothing when the value is no number or does not fit in 32 bits.
std::optional<int> ToInt32(const QVariant& value) {
    constexpr qlonglong kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr qlonglong kHighest = std::numeric_limits<std::uint32_t>::max();
    bool ok = false;
    qlonglong number = 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        number = value.toString().toLongLong(&ok, 10);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::ULongLong:
        ok = value.toULongLong() <= static_cast<qulonglong>(kHighest);
        number = static_cast<qlonglong>(value.toULongLong());
        break;
    default:
        break;
    }
    if (!ok || number < kLowest || number > kHighest) {
        return std::nullopt;
    }
    return static_cast<int>(static_cast<std::uint32_t>(number));
}

} // namespace

ProfileStore::ProfileStore(const QString& organization, const QString& application)
    : m_organization(organization), m_application(application), m_settings(Open()) {}

ProfileStore::ProfileStore(const QString& fileName) : m_fileName(fileName), m_settings(Open()) {}

// QSettings would flush on its own, but without the owner-only file mode.
ProfileStore::~ProfileStore() {
    if (m_unsynced) {
        Sync();
    }
}

std::unique_ptr<QSettings> ProfileStore::Open() const {
    auto settings = m_fileName.isEmpty() ? std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                                       m_organization, m_application)
                                         : std::make_unique<QSettings>(m_fileName, QSettings::IniFormat);
    // Only this application's own place counts, not the organisation-wide or system-wide files.
    settings->setFallbacksEnabled(false);
    return settings;
}

int ProfileStore::GetProfileInt(const QString& section, const QString& entry, int defaultValue) const {
    return FindProfileInt(section, entry).value_or(defaultValue);
}

std::optional<int> ProfileStore::FindProfileInt(const QString& section, const QString& entry) const {
    return ToInt32(m_settings->value(KeyOf(section, entry)));
}

QString ProfileStore::GetProfileString(const QString& section, const QString& entry,
                                       const QString& defaultValue) const {
    const QVariant value = m_settings->value(KeyOf(section, entry));
    // Anything else (a list from an unquoted comma, a serialised variant) is not a string we stored.
    if (value.typeId() != QMetaType::QString) {
        return defaultValue;
    }
    return value.toString();
}

QStringList ProfileStore::Sections() const {
    return m_settings->childGroups();
}

bool ProfileStore::WriteProfileInt(const QString& section, const QString& entry, int value) {
    m_settings->setValue(KeyOf(section, entry), value);
    m_unsynced = true;
    return Writable();
}

bool ProfileStore::WriteProfileString(const QString& section, const QString& entry, const QString& value) {
    m_settings->setValue(KeyOf(section, entry), value);
    m_unsynced = true;
    return Writable();
}

bool ProfileStore::RemoveSection(const QString& section) {
    m_settings->remove(section);
    m_unsynced = true;
    return Writable();
}

// QSettings answers isWritable by opening the file for writing; a save of a long list asks once, not once per value.
bool ProfileStore::Writable() {
    if (!m_writable) {
        m_writable = m_settings->isWritable();
    }
    return *m_writable;
}

bool ProfileStore::Sync() {
    m_writable.reset();
    if (!m_fileDamaged) {
        BackUpFile();
    }
    RestrictFileToOwner();
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) {
        m_unsynced = false;
        m_fileDamaged = false;
        return true;
    }
    // QSettings keeps the first error for the life of the object, and a format error met while reading hides a
    // later write error. A new object over the same file starts clean, and opening it writes whatever is still
    // pending, so its status is the outcome of this write alone.
    m_settings = Open();
    m_unsynced = m_settings->status() != QSettings::NoError;
    m_fileDamaged &= m_unsynced;
    return !m_unsynced;
}

QString ProfileStore::FileName() const {
    return m_settings->fileName();
}

QString ProfileStore::BackupFileName() const {
    return FileName() + QStringLiteral(".bak");
}

// A failed backup does not hold up the save: the user's latest change matters more than the copy of the one
// before.
void ProfileStore::BackUpFile() const {
    QFile file(FileName());
    if (file.open(QIODevice::ReadOnly)) {
        ReplacePrivateFile(BackupFileName(), file.readAll());
    }
}

namespace {

QByteArray ContentHash(const QByteArray& content) {
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

// The earlier copy beside fileName that holds these bytes; empty when there is none.
QString EarlierDamagedCopy(const QString& fileName, const QByteArray& hash) {
    const QFileInfo info(fileName);
    const QStringList copies = info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    for (const QString& copy : copies) {
        QFile file(info.dir().filePath(copy));
        if (file.open(QIODevice::ReadOnly) && ContentHash(file.readAll()) == hash) {
            return file.fileName();
        }
    }
    return {};
}

} // namespace

QString ProfileStore::KeepDamagedCopy(std::int64_t now) {
    QFile file(FileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray content = file.readAll();
    // Every load of the same damaged file (each command reads it) finds the copy made the first time.
    if (const QString earlier = EarlierDamagedCopy(FileName(), ContentHash(content)); !earlier.isEmpty()) {
        m_fileDamaged = true;
        return earlier;
    }
    char stamp[32] = "unknown-time";
    if (const std::optional<std::tm> fields = BreakLocalTime(now)) {
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &*fields);
    }
    const QString name = FileName() + QStringLiteral(".damaged-") + QString::fromLatin1(stamp);
    constexpr int kMaxAttempts = 100;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const QString copy = attempt == 1 ? name : name + QStringLiteral("-%1").arg(attempt);
        if (CreatePrivateFile(copy, content)) {
            m_fileDamaged = true;
            return copy;
        }
        if (!QFileInfo::exists(copy)) {
            break; // not a name taken but a file that cannot be written
        }
    }
    return {};
}

// The list may hold stream URLs with credentials. QSettings replaces the file through a temporary copy that takes
// over the permissions of the file it replaces, so a file that exists with owner-only access keeps it.
void ProfileStore::RestrictFileToOwner() const {
    const QString fileName = m_settings->fileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat status {};
    if (errno == EEXIST && ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::chmod(path.constData(), status.st_mode & 07700);
    }
}
