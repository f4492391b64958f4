/*
 * Builds the list that QMCaptureDevice::videoDevices() answers: either the system's video inputs,
 * each tagged with a USB vendor and product read from sysfs, or, while a test has set a picture
 * folder, that folder as the only camera. The folder lives in one function-local static.
 * QMCaptureDeviceForTesting::ScopedStandIn saves it, replaces it and restores it, so nested scopes
 * unwind in reverse order and each leaves the folder as it found it.
 */
#include "productsearch/QMCaptureDevice.h"

#include "productsearch/QMCaptureDeviceForTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>

namespace {

// The USB vendor and product of a Video4Linux device, from sysfs; empty when it is no USB device.
QString usbModelID(const QByteArray& deviceID)
{
    // The camera id is taken as a device path and only its last component is kept, so an id whose
    // file name does not start with "video" gets no model ID.
    const QString name = QFileInfo(QString::fromLocal8Bit(deviceID)).fileName();
    if (!name.startsWith(QLatin1String("video")))
        return {};
    // The interface folder's parent is the USB device, which holds idVendor and idProduct.
    const QString device = QFileInfo(QStringLiteral("/sys/class/video4linux/%1/device").arg(name)).canonicalFilePath();
    // canonicalFilePath resolves the sysfs link and answers empty when the node does not exist,
    // which ends the lookup here.
    if (device.isEmpty())
        return {};
    // Reads up to 16 bytes of hexadecimal text as an int, or -1 when the file cannot be opened or
    // parsed; for example "1a2b\n" trims to "1a2b" and parses to 6699.
    const auto hexFile = [](const QString& path) -> int {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        bool ok = false;
        const int value = file.read(16).trimmed().toInt(&ok, 16);
        return ok ? value : -1;
    };
    // path() drops the last component, stepping from the interface folder up to its parent.
    const QString usbDevice = QFileInfo(device).path();
    const int vendor = hexFile(usbDevice + QLatin1String("/idVendor"));
    const int product = hexFile(usbDevice + QLatin1String("/idProduct"));
    if (vendor < 0 || product < 0)
        return {};
    // Both numbers are written in decimal, so vendor 0x1a2b gives "VendorID_6699".
    return QStringLiteral("VendorID_%1 ProductID_%2").arg(vendor).arg(product);
}

// Set only by tests, on the main thread: the program never takes a stand-in from its surroundings.
QString& standInFolderSetting()
{
    // One folder for the whole process, empty until a test sets it.
    static QString folder;
    return folder;
}

} // namespace

QString QMCaptureDevice::standInFolder()
{
    return standInFolderSetting();
}

// The current folder is saved before it is replaced, so the destructor can put it back even when
// scopes nest.
QMCaptureDeviceForTesting::ScopedStandIn::ScopedStandIn(const QString& folder) : m_previous(standInFolderSetting())
{
    standInFolderSetting() = folder;
}

QMCaptureDeviceForTesting::ScopedStandIn::~ScopedStandIn()
{
    standInFolderSetting() = m_previous;
}

QList<QMCaptureDevice> QMCaptureDevice::videoDevices()
{
    // Any non-empty folder replaces the system's list entirely.
    const QString folder = standInFolder();
    if (!folder.isEmpty()) {
        // A folder that is missing answers an empty list; it does not fall back to the real
        // cameras.
        if (!QDir(folder).exists())
            return {};
        // The uniqueID is "pictures:" plus the absolute path, so operator==, which compares
        // uniqueID only, tells two folders apart; camera stays a null QCameraDevice.
        return {QMCaptureDevice{.uniqueID = QStringLiteral("pictures:") + QDir(folder).absolutePath(),
                                .localizedDisplayName = QStringLiteral("Picture Folder Camera"),
                                .modelUniqueID = {},
                                .camera = {},
                                .pictureFolder = QDir(folder).absolutePath()}};
    }
    QList<QMCaptureDevice> devices;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        devices.append(QMCaptureDevice{.uniqueID = QString::fromUtf8(camera.id()),
                                       .localizedDisplayName = camera.description(),
                                       .modelUniqueID = usbModelID(camera.id()),
                                       .camera = camera,
                                       .pictureFolder = {}});
    return devices;
}
