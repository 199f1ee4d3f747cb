-- Wireshark dissector for Kelvanto reader bus frame traces (pcapng, link type USER0).
--
-- Each packet: our 8-byte header (version, direction, transport, bus address, flags, receiver
-- status, wire length), the frame as on the wire, then for an enciphered frame its plain payload.
-- Load it with `tshark -X lua_script:kvbus.lua` or place it in a Lua plugin folder.

-- @KVBUS_TABLES@

local bxor = (bit32 and bit32.bxor) or (bit and bit.bxor)

local function crc8(tvb_range)
    local crc = 0
    for i = 0, tvb_range:len() - 1 do
        crc = kv_crc8_table[bxor(crc, tvb_range(i, 1):uint()) + 1]
    end
    return crc
end

local directions = { [0] = "to reader", [1] = "from reader" }
local transports = { [1] = "serial", [2] = "USB HID", [3] = "face terminal" }
local statuses = {
    [0] = "accepted",
    [1] = "rejected: bad frame CRC",
    [2] = "rejected: bad data CRC",
    [3] = "rejected: incomplete frame",
    [4] = "rejected: not the reply to the request",
}

local command_names = {}
for code, command in pairs(kv_commands) do
    command_names[code] = command.name
end

local kvbus = Proto("kvbus", "Kelvanto reader bus")
local f = kvbus.fields

f.version = ProtoField.uint8("kvbus.version", "Trace header version")
f.direction = ProtoField.string("kvbus.direction", "Direction")
f.transport = ProtoField.uint8("kvbus.transport", "Transport", base.DEC, transports)
f.bus_address = ProtoField.uint8("kvbus.bus_address", "Bus address")
f.flags = ProtoField.uint8("kvbus.flags", "Flags", base.HEX)
f.enciphered = ProtoField.bool("kvbus.enciphered", "Enciphered", 8, nil, 0x01)
f.masked = ProtoField.bool("kvbus.masked", "Secrets masked", 8, nil, 0x02)
f.status = ProtoField.string("kvbus.status", "Receiver")
f.rejected = ProtoField.uint8("kvbus.rejected", "Rejected")
f.wire_length = ProtoField.uint16("kvbus.wire_length", "Wire length")

f.header = ProtoField.uint8("kvbus.header", "Header", base.HEX)
f.code = ProtoField.uint8("kvbus.code", "Command code", base.DEC, command_names, 0x1F)
f.address = ProtoField.uint8("kvbus.address", "Address", base.DEC, nil, 0x60)
f.error_flag = ProtoField.bool("kvbus.error_flag", "Error reply", 8, nil, 0x80)
f.command = ProtoField.string("kvbus.command", "Command")
f.length = ProtoField.uint8("kvbus.length", "Payload length")
f.payload = ProtoField.bytes("kvbus.payload", "Payload")
f.data_crc = ProtoField.uint8("kvbus.data_crc", "Data CRC", base.HEX)
f.data_crc_ok = ProtoField.string("kvbus.data_crc_check", "Data CRC check")
f.frame_crc = ProtoField.uint8("kvbus.frame_crc", "Frame CRC", base.HEX)
f.frame_crc_ok = ProtoField.string("kvbus.frame_crc_check", "Frame CRC check")
f.plain = ProtoField.bytes("kvbus.plain", "Plain payload")

f.device_code = ProtoField.uint16("kvbus.error.code", "Device code", base.HEX)
f.error_number = ProtoField.uint32("kvbus.error.number", "api_error")
f.error_text = ProtoField.string("kvbus.error.text", "Error")

f.kx_g = ProtoField.uint16("kvbus.key_exchange.g", "g")
f.kx_p = ProtoField.uint16("kvbus.key_exchange.p", "p")
f.kx_a = ProtoField.uint16("kvbus.key_exchange.a", "A")
f.kx_b = ProtoField.uint16("kvbus.key_exchange.b", "B")

f.serial = ProtoField.uint32("kvbus.ident.serial", "Serial number", base.HEX)
f.firmware = ProtoField.uint16("kvbus.ident.firmware", "Firmware version", base.HEX)
f.hardware = ProtoField.uint8("kvbus.ident.hardware", "Hardware version / update lock")
f.device_type = ProtoField.uint8("kvbus.ident.type", "Device type")
f.capabilities = ProtoField.uint32("kvbus.ident.capabilities", "Capabilities", base.HEX)
f.info = ProtoField.bytes("kvbus.info", "Device info")

f.pins = ProtoField.uint8("kvbus.status.pins", "Pin states", base.HEX)
f.card_type = ProtoField.uint8("kvbus.card.type", "Card type")
f.uid = ProtoField.bytes("kvbus.card.uid", "UID")
f.profile_block = ProtoField.uint8("kvbus.card.profile_block", "Profile block")
f.card_data = ProtoField.bytes("kvbus.card.data", "Block data")
f.cards_mask = ProtoField.uint8("kvbus.card.mask", "Cards mask", base.HEX)

f.settings_mode = ProtoField.uint8("kvbus.settings.mode", "Mode", base.DEC, { [0] = "unlock", [1] = "commit" })
f.pin = ProtoField.uint16("kvbus.settings.pin", "PIN")
f.bank = ProtoField.uint8("kvbus.settings.bank", "Bank")
f.block = ProtoField.uint16("kvbus.settings.block", "Block")
f.settings_data = ProtoField.bytes("kvbus.settings.data", "Block data")

f.mf_block = ProtoField.uint8("kvbus.mifare.block", "Block")
f.mf_key_type = ProtoField.uint8("kvbus.mifare.key_type", "Key type")
f.mf_key = ProtoField.bytes("kvbus.mifare.key", "Key")
f.mf_mode = ProtoField.uint8("kvbus.mifare.mode", "Mode")
f.auth_flags = ProtoField.uint8("kvbus.auth.flags", "Access flags", base.HEX)
f.classic_key = ProtoField.bytes("kvbus.auth.classic_key", "Classic key")
f.plus_key = ProtoField.bytes("kvbus.auth.plus_key", "Plus key")
f.iso_key_number = ProtoField.uint16("kvbus.iso.key_number", "Key number")
f.iso_bytes = ProtoField.bytes("kvbus.iso.data", "ISO 14443 data")

f.boot_block = ProtoField.uint16("kvbus.boot.block", "Block number")
f.boot_mode = ProtoField.uint8("kvbus.boot.mode", "Mode")
f.boot_next = ProtoField.uint16("kvbus.boot.next", "Next block")
f.boot_data = ProtoField.bytes("kvbus.boot.data", "Block data")

local function add_le(tree, field, range)
    return tree:add_le(field, range)
end

-- The settings PIN at 5 of bank 0 block 0, and profile keys in bank 1, are in the block data.
local function settings_block(tree, p, offset)
    tree:add(f.bank, p(offset, 1))
    add_le(tree, f.block, p(offset + 1, 2))
    if p:len() > offset + 3 then
        tree:add(f.settings_data, p(offset + 3))
    end
end

local function auth_params(tree, p, offset)
    if p:len() >= offset + 23 then
        tree:add(f.auth_flags, p(offset, 1))
        tree:add(f.classic_key, p(offset + 1, 6))
        tree:add(f.plus_key, p(offset + 7, 16))
    end
end

-- Field decoders by command: request(tree, payload) and reply(tree, payload).
local decoders = {
    key_exchange = {
        request = function(t, p)
            add_le(t, f.kx_g, p(0, 2)); add_le(t, f.kx_p, p(2, 2)); add_le(t, f.kx_a, p(4, 2))
        end,
        reply = function(t, p) add_le(t, f.kx_b, p(0, 2)) end,
    },
    get_info = { reply = function(t, p) t:add(f.info, p(0)) end },
    set_cards_mask = { request = function(t, p) t:add(f.cards_mask, p(0, 1)) end },
    get_status = {
        reply = function(t, p)
            local n = p:len()
            t:add(f.pins, p(0, 1))
            if n >= 9 then t:add(f.card_type, p(1, 1)); t:add(f.uid, p(2, 7)) end
            if n >= 10 then t:add(f.profile_block, p(9, 1)) end
            if n >= 26 then t:add(f.card_data, p(10, 16)) end
        end,
    },
    get_info_ext = {
        reply = function(t, p)
            if p:len() < 12 then return end
            add_le(t, f.serial, p(0, 4)); add_le(t, f.firmware, p(4, 2))
            t:add(f.hardware, p(6, 1)); t:add(f.device_type, p(7, 1)); add_le(t, f.capabilities, p(8, 4))
        end,
    },
    settings_access = {
        request = function(t, p) t:add(f.settings_mode, p(0, 1)); add_le(t, f.pin, p(1, 2)) end,
    },
    read_settings_block = {
        request = function(t, p) settings_block(t, p, 0) end,
        reply = function(t, p) settings_block(t, p, 0) end,
    },
    write_settings_block = { request = function(t, p) settings_block(t, p, 0) end },
    write_block = {
        request = function(t, p) t:add(f.mf_block, p(0, 1)); t:add(f.card_data, p(1)) end,
    },
    read_block_direct = {
        request = function(t, p) t:add(f.mf_block, p(0, 1)); auth_params(t, p, 1) end,
        reply = function(t, p) t:add(f.mf_block, p(1, 1)); t:add(f.card_data, p(2)) end,
    },
    write_block_direct = {
        request = function(t, p)
            t:add(f.mf_block, p(0, 1)); auth_params(t, p, 1)
            if p:len() > 24 then t:add(f.card_data, p(24)) end
        end,
    },
    profiles = { request = function(t, p) if p:len() >= 25 then auth_params(t, p, 2) end end },
    iso_auth = {
        request = function(t, p) add_le(t, f.iso_key_number, p(0, 2)); t:add(f.mf_key, p(2)) end,
    },
    iso_exchange = {
        request = function(t, p) t:add(f.iso_bytes, p(0)) end,
        reply = function(t, p) t:add(f.iso_bytes, p(0)) end,
    },
    mf_authorize_classic = {
        request = function(t, p) t:add(f.mf_block, p(0, 1)); t:add(f.mf_key_type, p(1, 1)); t:add(f.mf_key, p(2)) end,
    },
    mf_read_block = {
        request = function(t, p) t:add(f.mf_block, p(0, 1)); t:add(f.mf_mode, p(1, 1)) end,
        reply = function(t, p) t:add(f.card_data, p(0)) end,
    },
    mf_write_block = {
        request = function(t, p) t:add(f.mf_block, p(0, 1)); t:add(f.mf_mode, p(1, 1)); t:add(f.card_data, p(2)) end,
    },
    boot_write_block = {
        request = function(t, p) add_le(t, f.boot_block, p(0, 2)); t:add(f.boot_data, p(2)) end,
        reply = function(t, p) t:add(f.boot_mode, p(0, 1)); add_le(t, f.boot_next, p(1, 2)) end,
    },
    boot_get_state = {
        reply = function(t, p) t:add(f.boot_mode, p(0, 1)); add_le(t, f.boot_next, p(1, 2)) end,
    },
}

-- The device code of an error reply, decoded in the command's style.
local function device_code(style, p)
    local n = p:len()
    if style == "extended" then
        if n == 2 then return 0xFF00 + p(1, 1):uint() end
        return p(0, 1):uint()
    elseif style == "boot" then
        return 0xFE00 + p(0, 1):uint()
    elseif style == "fingerprint" then
        if n < 4 then return nil end
        return p(3, 1):uint()
    end
    return p(0, 1):uint()
end

local function error_reply(tree, command, p)
    if p:len() < 1 then return nil end
    local code = device_code(command and command.errors or "short", p)
    if code == nil then return nil end
    local meaning = kv_device_codes[code] or kv_unknown_device_error
    tree:add(f.device_code, code):set_generated()
    tree:add(f.error_number, meaning.error):set_generated()
    tree:add(f.error_text, meaning.text):set_generated()
    return meaning.text
end

function kvbus.dissector(tvb, pinfo, root)
    if tvb:len() < 8 then return 0 end
    pinfo.cols.protocol = "KVBUS"
    local wire_length = tvb(6, 2):le_uint()
    local way = tvb(1, 1):uint()
    local flags = tvb(4, 1):uint()
    local status = tvb(5, 1):uint()
    local enciphered = flags % 2 == 1
    local masked = math.floor(flags / 2) % 2 == 1

    local tree = root:add(kvbus, tvb(), "Kelvanto reader bus")
    local head = tree:add(kvbus, tvb(0, 8), "Trace header")
    head:add(f.version, tvb(0, 1))
    head:add(f.direction, tvb(1, 1), directions[way] or "unknown")
    head:add(f.transport, tvb(2, 1))
    head:add(f.bus_address, tvb(3, 1))
    local flag_tree = head:add(f.flags, tvb(4, 1))
    flag_tree:add(f.enciphered, tvb(4, 1))
    flag_tree:add(f.masked, tvb(4, 1))
    head:add(f.status, tvb(5, 1), statuses[status] or "unknown")
    head:add(f.rejected, tvb(5, 1), status ~= 0 and 1 or 0)
    head:add_le(f.wire_length, tvb(6, 2))

    local info = (directions[way] == "to reader" and "-> " or "<- ")
    if wire_length < 1 or tvb:len() < 8 + wire_length then
        pinfo.cols.info = info .. (statuses[status] or "") .. " (no frame)"
        return tvb:len()
    end
    local wire = tvb(8, wire_length)
    local frame = tree:add(kvbus, wire, "Frame")
    local header = wire(0, 1):uint()
    local code = header % 32
    local is_error = header >= 0x80
    local command = kv_commands[code]
    local name = command and command.name or string.format("unknown command %d", code)
    frame:add(f.header, wire(0, 1))
    frame:add(f.code, wire(0, 1))
    frame:add(f.address, wire(0, 1))
    frame:add(f.error_flag, wire(0, 1))
    frame:add(f.command, wire(0, 1), name)
    info = info .. string.format("addr %d %s", math.floor(header / 32) % 4, name)
    if is_error then info = info .. " error" end

    local n = 0
    local payload = nil
    if wire_length >= 2 then
        n = wire(1, 1):uint()
        frame:add(f.length, wire(1, 1))
        local whole = (n == 0) and 3 or n + 4
        local have = math.min(n, wire_length - 2)
        if have > 0 then
            payload = wire(2, have)
            frame:add(f.payload, payload)
        end
        if n > 0 and wire_length >= n + 3 then
            local item = frame:add(f.data_crc, wire(2 + n, 1))
            local text
            if masked then
                text = "not checked (secrets masked)"
            elseif enciphered then
                text = "checked on the plain payload"
            else
                text = crc8(wire(2, n + 1)) == 0 and "valid" or "invalid"
            end
            frame:add(f.data_crc_ok, wire(2 + n, 1), text):set_generated()
        end
        if wire_length >= whole then
            frame:add(f.frame_crc, wire(whole - 1, 1))
            frame:add(f.frame_crc_ok, wire(whole - 1, 1), crc8(wire(0, whole)) == 0 and "valid" or "invalid")
                :set_generated()
        end
    end

    -- The fields come from the plain payload: after the frame for an enciphered one.
    local plain = payload
    if enciphered and tvb:len() > 8 + wire_length then
        plain = tvb(8 + wire_length)
        tree:add(f.plain, plain)
    elseif enciphered then
        plain = nil
    end
    if plain ~= nil and status ~= 1 and status ~= 3 then
        local fields = tree:add(kvbus, plain, name)
        if is_error then
            local text = error_reply(fields, command, plain)
            if text then info = info .. ": " .. text end
        else
            local decoder = command and decoders[command.name]
            local part = decoder and (way == 0 and decoder.request or decoder.reply)
            if part then
                local ok, problem = pcall(part, fields, plain)
                if not ok then fields:add_expert_info(PI_MALFORMED, PI_WARN, "payload too short for " .. name) end
            end
        end
    end
    if masked then info = info .. " [masked]" end
    if status ~= 0 then info = info .. " [" .. (statuses[status] or "rejected") .. "]" end
    pinfo.cols.info = info
    return tvb:len()
end

local encap = (wtap_encaps and wtap_encaps.USER0) or (wtap and wtap.USER0) or 45
DissectorTable.get("wtap_encap"):add(encap, kvbus)
