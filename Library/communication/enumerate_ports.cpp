#include "communication/enumerate_ports.h"

#include "communication/discovery_backend.h"

namespace communication {

std::vector<types::port_information> enumerate_ports(std::uint8_t type_mask, const reader_filter* filter) {
    std::vector<types::port_information> ports;
    if ((type_mask & endpoint_type_usbhid) != 0 && filter != nullptr)
        ports = detail::enumerate_hid_endpoints(*filter);
    if ((type_mask & endpoint_type_serial) != 0) {
        auto serial = detail::enumerate_serial_endpoints();
        ports.insert(ports.end(), std::make_move_iterator(serial.begin()),
                     std::make_move_iterator(serial.end()));
    }
    return ports;
}

bool hid_node_is_reader(const std::string& node, const reader_filter& filter) {
    return detail::hid_node_has_ids(node, filter);
}

std::string hid_node_directory() {
    return detail::hid_node_directory();
}

} // namespace communication
