#pragma once
// Points the update check of the windows under test at 127.0.0.1 on a port where nobody listens,
// through "Quorstel.ini" in the test's settings folder: a check then fails fast, never leaving
// the machine.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <filesystem>

namespace window_fakes {

inline bool pointUpdateCheckNowhere(const std::filesystem::path& configHome)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
            return false;
        closedPort = probe.serverPort();
    }
    const QString folder = QString::fromStdString(configHome.string()) + QStringLiteral("/Marlivox/Quorstel/");
    QFile ini(folder + QStringLiteral("Quorstel.ini"));
    if (!QDir().mkpath(folder) || !ini.open(QIODevice::Append) ||
        ini.write("\n[Update]\nUpdateServer=https://127.0.0.1:" + QByteArray::number(closedPort) + "\n") <= 0)
        return false;
    ini.close();
    // The check honours a host other than the publisher's only from a folder and file that nobody
    // but the user may write, whatever the umask.
    constexpr QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    return QFile::setPermissions(folder, owner | QFile::ExeOwner) && ini.setPermissions(owner);
}

}  // namespace window_fakes
