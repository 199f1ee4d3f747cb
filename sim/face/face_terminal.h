#pragma once

#include "http_delivery.h"
#include "http_exchange.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <vector>

namespace kvsim {

class simulated_bus;

// Faults a test can switch on for every path or for one path.
enum class face_fault {
    none,
    not_found,            // 404 with a plain page
    not_found_exists,     // 404 whose body says the object "does not exist"
    unauthorized,         // 401
    bad_gateway,          // 502
    internal_error,       // 500 with a plain page
    internal_error_json,  // 500 with a failure envelope (LAN_EXP-1000)
    malformed_json,       // 200 with a cut-off JSON text
    close_without_answer, // the connection is closed before any reply
    not_json,             // 200 with an HTML page
    wrong_types,          // 200 with an envelope whose "success" is a string
    silent,               // the request is read and never answered
    drip,                 // the right reply, its body one byte at a time (see set_drip_interval_ms)
    endless_body,         // 200 without a length and body bytes until the client gives up
    announced_oversize,   // 200 announcing a body of oversize bytes (see set_oversize_bytes)
    unannounced_oversize, // 200 with a body of oversize bytes and no length
    chunked_oversize,     // 200 with a chunked body of oversize bytes
};

// One request as the terminal received it.
using face_request_record = http_request_record;

// Takes the bytes of one reader frame, gives the reader's reply (empty when the reader stays silent).
using send_data_handler = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)>;

// Simulated face-recognition terminal: the terminal's HTTP interface on 127.0.0.1 with persons, faces,
// records and configuration kept in memory. Runs on the thread that owns it; a driver on the same thread
// is served while its request waits in a local event loop.
class face_terminal : public QObject {
public:
    explicit face_terminal(QObject* parent = nullptr);

    // Listens on 127.0.0.1 with a port chosen by the system (or the given one).
    bool listen(quint16 port = 0);
    quint16 port() const { return server_.serverPort(); }
    // "127.0.0.1:<port>", the form the driver takes as its address.
    QString address() const;

    void set_password(const QString& password) { password_ = password; }
    QString password() const { return password_; }
    void set_fault(face_fault fault, const QString& path = {});
    void set_delay_ms(int delay_ms, const QString& path = {});
    void set_drip_interval_ms(int interval_ms) { delivery_.drip_interval_ms = interval_ms; }
    void set_oversize_bytes(qint64 bytes) { delivery_.oversize_bytes = bytes; }
    // Answers the path with exactly this status and body until cleared with an empty body.
    void set_canned_reply(const QString& path, int status, const QByteArray& body);
    void set_send_data_handler(send_data_handler handler) { send_data_ = std::move(handler); }
    // Leads "/device/sendData" to a simulated line: each frame goes to the line, held meanwhile, and
    // its answer comes back.
    void set_send_data_line(simulated_bus& bus);
    void set_device_key(const QString& key) { device_key_ = key; }
    // The value the terminal gives as "data" of a photo comparison.
    void set_similarity(const QJsonValue& value) { similarity_ = value; }

    const std::vector<face_request_record>& requests() const { return requests_; }
    const face_request_record& last_request() const { return requests_.back(); }
    void clear_requests() { requests_.clear(); }

    QJsonObject& config() { return config_; }
    QMap<QString, QString>& settings() { return settings_; }
    QMap<QString, QJsonObject>& persons() { return persons_; }
    QMap<QString, QStringList>& faces() { return faces_; }
    QJsonArray& records() { return records_; }
    int restarts() const { return restarts_; }
    bool reading_cards() const { return reading_cards_; }

private:
    struct reply {
        int status = 200;
        QByteArray body;
    };
    using handler = reply (face_terminal::*)(const http_request&);
    struct route {
        const char* method;
        handler handle;
    };

    void answer(QTcpSocket* socket, const http_request& request);
    reply dispatch(const http_request& request);
    reply fault_reply(face_fault fault) const;

    static reply success(const QJsonValue& data = QJsonValue::Undefined);
    static reply failure(const QString& code, const QString& msg);
    reply store(const http_request& request);
    reply device_information(const http_request& request);
    reply restart_device(const http_request& request);
    reply device_reset(const http_request& request);
    reply person_delete(const http_request& request);
    reply device_config(const http_request& request);
    reply person_create(const http_request& request);
    reply person_find(const http_request& request);
    reply get_device_key(const http_request& request);
    reply set_config(const http_request& request);
    reply set_password_(const http_request& request);
    reply set_json_config(const http_request& request);
    reply image(const http_request& request);
    reply device_callback(const http_request& request);
    reply face(const http_request& request);
    reply face_delete_person(const http_request& request);
    reply find_records(const http_request& request);
    reply delete_records(const http_request& request);
    reply photo_comparison(const http_request& request);
    reply open_door_control(const http_request& request);
    reply take_image(const http_request& request);
    reply read_card(const http_request& request);
    reply send_data(const http_request& request);

    static const QHash<QString, route>& routes();

    QTcpServer server_;
    QString password_;
    QString device_key_;
    QJsonValue similarity_;
    QHash<QString, face_fault> faults_;
    delivery_settings delivery_;
    QHash<QString, int> delays_;
    QHash<QString, reply> canned_;
    send_data_handler send_data_;
    std::vector<face_request_record> requests_;
    QJsonObject config_;
    QMap<QString, QString> settings_;
    QMap<QString, QJsonObject> persons_;
    QMap<QString, QStringList> faces_;
    QJsonArray records_;
    int restarts_ = 0;
    bool reading_cards_ = false;
};

} // namespace kvsim
