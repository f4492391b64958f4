#pragma once
// What tests steer of the cameras a capture panel finds; the program and the tools never include
// this header.
//
//     const QMCaptureDeviceForTesting::ScopedStandIn camera(folder); // its pictures are the camera

#include <QString>

namespace QMCaptureDeviceForTesting {

// While it lives, QMCaptureDevice::videoDevices() lists one stand-in camera instead of the
// machine's, showing the pictures of `folder` in turn; a folder that does not exist lists no camera
// at all (a test that must not open the machine's own). Main thread.
class ScopedStandIn
{
public:
    explicit ScopedStandIn(const QString& folder);
    ~ScopedStandIn();
    ScopedStandIn(const ScopedStandIn&) = delete;
    ScopedStandIn& operator=(const ScopedStandIn&) = delete;

private:
    QString m_previous;
};

} // namespace QMCaptureDeviceForTesting
