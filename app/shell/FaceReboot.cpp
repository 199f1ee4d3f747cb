#include "FaceReboot.h"

#include "EventLoopPause.h"
#include "KvFaceDriver.h"

namespace {

void Address(TKvFaceDriver& driver, const QString& ip, const QString& pass) {
    driver.SetDrviverPass(pass);
    driver.SetDrviverIp(ip);
}

} // namespace

bool RebootFaceReader(TKvFaceDriver& driver, const QString& ip, const QString& pass, int pauseMs) {
    Address(driver, ip, pass);
    driver.StopReadCardNo();
    PauseWithEvents(pauseMs);
    return driver.StartReadCardNo() || driver.StartReadCardNo();
}

bool RebootFaceTerminal(TKvFaceDriver& driver, const QString& ip, const QString& pass) {
    Address(driver, ip, pass);
    return driver.RestartDevice();
}
