#include "FaceTerminalLookup.h"

#include <QHash>

namespace {

const QString FaceAddressProperty = QStringLiteral("KelvantoFaceIpAddress");
const QString BiometricsProperty = QStringLiteral("EnbleBiometrics");
const QString NameProperty = QStringLiteral("Name");
const QString Loopback = QStringLiteral("127.0.0.1");

// The last usable terminal address among the driver's properties; loopback and already listed ones
// do not count.
QString CandidateAddress(const LDriverFullInfo& driver, const QStringList& listed) {
    QString candidate;
    for (const LResourcePropertyValue& property : driver.Properties)
        if (property.PropertyName == FaceAddressProperty && !property.Value.isEmpty() &&
            property.Value != Loopback && !listed.contains(property.Value))
            candidate = property.Value;
    return candidate;
}

bool HasProperty(const LDriverFullInfo& driver, const QString& name, const QString& value) {
    for (const LResourcePropertyValue& property : driver.Properties)
        if (property.PropertyName == name && property.Value == value)
            return true;
    return false;
}

} // namespace

void CollectFaceTerminals(const std::vector<LDriverFullInfo>& drivers, QStringList& ListIp,
                          QList<TDriverInfo>& DriverInfoList) {
    QHash<QString, QString> ownerOfAddress;
    QHash<QString, QString> nameOfOwner;
    for (const LDriverFullInfo& driver : drivers) {
        if (driver.DriverType == QLatin1String(ReaderDriverType)) {
            const QString address = CandidateAddress(driver, ListIp);
            if (!address.isEmpty() && HasProperty(driver, BiometricsProperty, QStringLiteral("True"))) {
                ListIp.append(address);
                ownerOfAddress.insert(address, driver.ParentId);
            }
        } else if (driver.DriverType == QLatin1String(FaceRecognitionDriverType)) {
            const QString address = CandidateAddress(driver, ListIp);
            for (const LResourcePropertyValue& property : driver.Properties)
                if (property.PropertyName == NameProperty && !property.Value.isEmpty())
                    nameOfOwner.insert(driver.Id, property.Value);
            if (!address.isEmpty()) {
                ListIp.append(address);
                ownerOfAddress.insert(address, driver.Id);
            }
        }
        // Controllers are named here too, so that their readers are listed under the controller's name.
        if (driver.DriverType.contains(QLatin1String("Driver.Acs")) && !driver.Name.isEmpty())
            nameOfOwner.insert(driver.Id, driver.Name);
    }

    DriverInfoList.clear();
    for (const QString& address : ListIp) {
        TDriverInfo info;
        info.ip = address;
        const QString owner = ownerOfAddress.value(address);
        if (!owner.isEmpty())
            info.contrname = nameOfOwner.value(owner);
        DriverInfoList.append(info);
    }
}
