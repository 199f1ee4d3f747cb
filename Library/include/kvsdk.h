/**
 * @file kvsdk.h
 * @brief libkvsdk: access to Kelvanto card readers over USB HID and RS-485.
 *
 * Every function returns a ::KV_RESULT (except KV_GetVersion()) and may be called from any
 * thread. Records are packed with 1-byte alignment and little-endian. Strings are UTF-8 and
 * NUL-terminated. Resource handles are opaque, non-zero 32-bit values valid until
 * KV_CloseResource(). No function keeps a pointer it was given after it returns, except
 * KV_Subscribe(), which keeps the wake handle (not the pointers).
 */
#ifndef KVSDK_H
#define KVSDK_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(KVSDK_BUILDING)
#define KV_API __declspec(dllexport)
#else
#define KV_API __declspec(dllimport)
#endif
/* The C calling convention with caller clean-up, whatever the caller's compiler defaults to. */
#define KV_CALL __cdecl
/* The application's event object; the library calls SetEvent on it. */
typedef void* KV_WAKE_HANDLE;
#else
#if defined(KVSDK_BUILDING)
#define KV_API __attribute__((visibility("default")))
#else
#define KV_API
#endif
#define KV_CALL
/**
 * What KV_Subscribe() signals when it queues an event for a subscription. Linux: an eventfd
 * (or any descriptor that takes an 8-byte write), which receives the value 1 per event;
 * negative for none. Windows: an event object (`CreateEvent`) on which the library calls
 * `SetEvent` once per event; NULL for none. The application owns it and closes it after
 * KV_CloseResource() of the subscription.
 */
typedef int KV_WAKE_HANDLE;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @defgroup kv_results Result codes
 * @brief Values of ::KV_RESULT.
 *
 * Each function names the results it can return and when. Results that a reader's refusal
 * carries are listed in the guide's table of refusal codes. Never returned by this library:
 * ::KV_NOT_IMPLEMENTED, ::KV_ADDRESS_TYPE_MISMATCH, ::KV_NOT_SUPPORTED_BY_DEVICE,
 * ::KV_PROTOCOL_ERROR, ::KV_INVALID_COMMAND_PARAMETER, ::KV_CLOSE_CONNECTION_ERROR,
 * ::KV_SEND_ERROR, ::KV_READ_ERROR and ::KV_CONNECTION_CLOSED.
 * @{
 */

/** Result of every function but KV_GetVersion(): one of the `KV_` result codes. */
typedef uint32_t KV_RESULT;

#define KV_SUCCESS 0u                     /**< No error. */
#define KV_FAIL 1u                        /**< The operation failed; the function says when. */
#define KV_NOT_IMPLEMENTED 2u             /**< Not returned by this library. */
#define KV_INVALID_ARGUMENT 3u            /**< An argument is invalid (null endpoint, for example). */
#define KV_INVALID_HANDLE 4u              /**< Handle 0 (KV_PollEvents() only). */
#define KV_WRONG_RESOURCE_TYPE 5u         /**< The handle names a resource of another kind. */
#define KV_UNSUPPORTED_CONNECTION_TYPE 6u /**< Endpoint type neither ::ET_USBHID nor ::ET_SERIAL. */
#define KV_ADDRESS_TYPE_MISMATCH 7u       /**< Not returned by this library. */
#define KV_INVALID_DEVICE_ADDRESS 8u      /**< Bus address above 3 (serial) or 0 (USB HID). */
#define KV_NOT_SUPPORTED_BY_DEVICE 9u     /**< Not returned by this library. */
#define KV_DEVICE_DISCONNECTED 10u        /**< The port vanished during the exchange (USB unplugged). */
#define KV_DEVICE_NOT_RESPONDING 11u      /**< No reply in time, or the request not sent in time. */
#define KV_COMMUNICATION_ERROR 12u        /**< Reply cut short or corrupt, or a port or frame failure. */
#define KV_PROTOCOL_ERROR 13u             /**< Not returned by this library. */
#define KV_EVENT_QUEUE_EMPTY 14u          /**< No event in time (KV_PollEvents() only). */
#define KV_EVENT_QUEUE_CLOSED 15u         /**< The reader was closed (KV_PollEvents() only). */
#define KV_NEED_INITIALIZATION 16u        /**< The reader needs KV_InitDevice() first (again). */
#define KV_UNKNOWN_COMMAND 17u            /**< The reader does not know the command. */
#define KV_INVALID_COMMAND_PARAMETER 18u  /**< Not returned by this library. */
#define KV_INVALID_PIN 19u                /**< Wrong settings PIN. */
#define KV_COMMAND_TIMEOUT 20u            /**< The reader waits for no settings commands (unlock first). */
#define KV_NO_CARD 21u                    /**< No card in the reader's field. */
#define KV_UNKNOWN_CARD 22u               /**< The reader does not recognise the card. */
#define KV_INCOMPATIBLE_CARD 23u          /**< The card is neither MIFARE Classic nor Plus. */
#define KV_CARD_AUTH_ERROR 24u            /**< Authentication to the card sector failed. */
#define KV_WRONG_PROFILE 25u              /**< The reader's profile does not fit the card. */
#define KV_CARD_AUTH_DENIED 26u           /**< The profile does not allow writing this block. */
#define KV_OPEN_CONNECTION_ERROR 27u      /**< The port cannot be opened: missing, busy or unusable. */
#define KV_CLOSE_CONNECTION_ERROR 28u     /**< Not returned by this library. */
#define KV_SEND_ERROR 29u                 /**< Not returned by this library. */
#define KV_READ_ERROR 30u                 /**< Not returned by this library. */
#define KV_CONNECTION_CLOSED 31u          /**< Not returned by this library. */
#define KV_DEVICE_IN_BOOT 32u             /**< In its boot loader, or already in the mode asked for. */
#define KV_FIRMWARE_MISMATCH 33u          /**< The firmware image does not fit the reader. */
#define KV_FILE_NOT_FOUND 34u             /**< A file cannot be opened or created. */
#define KV_FINGERPRINT_NOT_FOUND 35u      /**< The fingerprint module saw no finger. */

/** @} */

/**
 * @defgroup kv_records Records and enumerations
 * @brief What crosses the interface. Packed with 1-byte alignment, little-endian.
 * @{
 */

/** Endpoint type. As a filter argument a bit mask: bit 0 HID, bit 1 serial, 3 both. */
typedef enum KV_ENDPOINT_TYPE {
    ET_UNKNOWN = 0, /**< Not a valid endpoint. */
    ET_USBHID = 1,  /**< A USB reader (HID); one reader at bus address 0. */
    ET_SERIAL = 2   /**< A serial port with an RS-485 line; readers at bus addresses 0-3. */
} KV_ENDPOINT_TYPE;

/** Firmware update stage reported to the ::KV_FIRMWARE_PROGRESS callback. */
typedef enum KV_STAGE {
    STAGE_BOOT = 0,          /**< The update starts: (STAGE_BOOT, 0, total, 0). */
    STAGE_WRITE = 1,         /**< Every 50 accepted blocks: (STAGE_WRITE, blocks sent, total, 0). */
    STAGE_COMPLETE = 2,      /**< The boot loader took the image. */
    STAGE_COMPLETE_ERROR = 3 /**< The transfer failed; the last argument is the ::KV_RESULT. */
} KV_STAGE;

#pragma pack(push, 1)

/** Names an endpoint in every device function. 5 bytes in 32-bit programs, 9 in 64-bit ones. */
typedef struct _KV_ENDPOINT {
    uint8_t ENDPOINT_TYPE; /**< ::ET_USBHID or ::ET_SERIAL (a ::KV_ENDPOINT_TYPE). */
    /** The endpoint's address: _KV_ENDPOINT_INFO::address of a found endpoint, or a serial
     * port typed by the user (Linux: a device path such as /dev/ttyUSB0; Windows: a port name
     * such as COM3, with or without the device-namespace prefix). Serial addresses are
     * compared without regard to case. */
    const char* address;
} _KV_ENDPOINT;

/** One found endpoint (193 bytes). */
typedef struct _KV_ENDPOINT_INFO {
    uint8_t ENDPOINT_TYPE; /**< ::ET_USBHID or ::ET_SERIAL. */
    /** At most 63 characters, NUL-padded: the serial port's device path, or the USB reader's
     * serial-number string. Pass it back in _KV_ENDPOINT::address. */
    char address[64];
    /** At most 127 characters, NUL-padded: the port's friendly name or the USB product string;
     * empty when the system has none. */
    char friendly_name[128];
} _KV_ENDPOINT_INFO;

/** Answer of KV_GetInfo() (4 bytes). */
typedef struct _KV_DEVICE_INFO {
    uint8_t address; /**< Bus address of the reader asked. */
    uint8_t info[3]; /**< The reader's 3 information bytes, passed through unchanged. */
} _KV_DEVICE_INFO;

/** A reader's identity from the extended information request (13 bytes). */
typedef struct _KV_DEVICE_INFO_EXT {
    uint8_t address;            /**< Bus address that answered (0-3 on serial, 0 on USB). */
    uint32_t serial;            /**< Serial number. */
    uint8_t firmwareUpdateLock; /**< One byte of the answer, passed through (the hardware version). */
    uint8_t device_Type;        /**< Reader model code. */
    uint16_t firmware;          /**< Firmware version: major in the high byte, minor in the low byte. */
    uint32_t capabilities;      /**< Capability bits, passed through. */
} _KV_DEVICE_INFO_EXT;

/** The card in the field (9 bytes). */
typedef struct _KV_CARD_INFO {
    uint8_t cardType; /**< Card type code of the reader. */
    /** UID bytes 0-6 as the reader sends them; byte 7 is never written by the library. */
    uint8_t cardUid[8];
} _KV_CARD_INFO;

/** A card block (17 bytes). */
typedef struct _KV_CARD_MEMORY {
    /** KV_GetStatus(): the profile block the reader read; block functions: the card block number. */
    uint8_t profile_block;
    uint8_t block_data[16]; /**< The 16 data bytes of the block. */
} _KV_CARD_MEMORY;

/** Keys for a card block or a profile (23 bytes). */
typedef struct _KV_CARD_AUTH_PARAMS {
    uint8_t asscessFlags;  /**< Access flags, passed through to the reader. */
    uint8_t classicKey[6]; /**< MIFARE Classic key. */
    uint8_t plusKey[16];   /**< MIFARE Plus (AES) key. */
} _KV_CARD_AUTH_PARAMS;

/** A codogramm for KV_WriteCodogramm() (5 bytes). */
typedef struct _KV_CODOGRAMM {
    uint8_t bit_count; /**< Number of pattern bits, 0-32. */
    uint32_t pattern;  /**< The bits; the lowest ceil(bit_count / 8) bytes are sent. */
} _KV_CODOGRAMM;

#pragma pack(pop)

/** @} */

#if defined(__cplusplus)
#define KV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#ifdef KV_STATIC_ASSERT
KV_STATIC_ASSERT(sizeof(_KV_ENDPOINT) == 1 + sizeof(const char*), "_KV_ENDPOINT is packed");
KV_STATIC_ASSERT(sizeof(_KV_ENDPOINT_INFO) == 193, "_KV_ENDPOINT_INFO size");
KV_STATIC_ASSERT(sizeof(_KV_DEVICE_INFO) == 4, "_KV_DEVICE_INFO size");
KV_STATIC_ASSERT(sizeof(_KV_DEVICE_INFO_EXT) == 13, "_KV_DEVICE_INFO_EXT size");
KV_STATIC_ASSERT(sizeof(_KV_CARD_INFO) == 9, "_KV_CARD_INFO size");
KV_STATIC_ASSERT(sizeof(_KV_CARD_MEMORY) == 17, "_KV_CARD_MEMORY size");
KV_STATIC_ASSERT(sizeof(_KV_CARD_AUTH_PARAMS) == 23, "_KV_CARD_AUTH_PARAMS size");
KV_STATIC_ASSERT(sizeof(_KV_CODOGRAMM) == 5, "_KV_CODOGRAMM size");
#undef KV_STATIC_ASSERT
#endif

/**
 * @ingroup kv_firmware
 * Progress of KV_UpdateFirmware(). Called on the thread that called KV_UpdateFirmware(),
 * while that call holds the reader; the update waits until it returns.
 * @param mode          The ::KV_STAGE.
 * @param current_block ::STAGE_BOOT: 0; otherwise the number of the block sent last plus 1.
 * @param total_blocks  Blocks in the image: ceil(file size / 32), 1-65536.
 * @param error         ::STAGE_COMPLETE_ERROR: the ::KV_RESULT the update returns; otherwise 0.
 */
typedef void(KV_CALL* KV_FIRMWARE_PROGRESS)(int mode, int current_block, int total_blocks, int error);

/**
 * @defgroup kv_library Library and resources
 * @brief Version, start and end, and the handles of lists and subscriptions. None blocks on I/O.
 * @{
 */

/**
 * Starts the library; optional. Reads the environment once (`KVSDK_TRACE` names a frame
 * capture file) and does nothing else: the library's tables live from load to unload.
 * @return ::KV_SUCCESS always.
 */
KV_API KV_RESULT KV_CALL KV_InitializeLib(void);

/**
 * Does nothing: devices, lists and subscriptions stay until closed or the library is unloaded.
 * @return ::KV_SUCCESS always.
 */
KV_API KV_RESULT KV_CALL KV_Uninitialize(void);

/**
 * Gives the library's version.
 * @return Major in the high 16 bits, minor in the low 16 bits: 0x00010003 for 1.3.
 */
KV_API uint32_t KV_CALL KV_GetVersion(void);

/**
 * Frees a list (KV_FindEndPoints(), KV_FindDevices()) or ends a subscription (KV_Subscribe()).
 * A call using the resource on another thread finishes safely first. Ending a subscription
 * drops its queued events; a KV_PollEvents() waiting on it returns ::KV_EVENT_QUEUE_EMPTY at
 * its time-out. Waits for the endpoint's event poll in progress (at most about 2.5 s per
 * subscribed reader of the line).
 * @param[in] handle The resource handle.
 * @retval KV_SUCCESS The handle is closed and no longer valid.
 * @retval KV_FAIL    The handle is not in use (never issued, or closed already).
 */
KV_API KV_RESULT KV_CALL KV_CloseResource(uint32_t handle);

/** @} */

/**
 * @defgroup kv_discovery Discovery
 * @brief Finding endpoints and the readers behind them. Needs nothing before it.
 * @{
 */

/**
 * Lists the endpoints that may carry readers: USB readers (vendor 0x1FC9, product 0x000B,
 * vendor-defined usage page) first, then serial ports, each in the system's order. Opens no port.
 * @param[out] handle    Receives the list handle; free it with KV_CloseResource().
 * @param[in]  type_mask Bit 0 USB HID, bit 1 serial; 0 gives an empty list.
 * @param[out] count     Receives the number of endpoints (0 is a valid count).
 * @retval KV_SUCCESS          The list is made; read it with KV_GetFoundEndPointInfo().
 * @retval KV_INVALID_ARGUMENT @p handle or @p count is null.
 * @retval KV_FAIL             The list could not be stored (out of memory).
 */
KV_API KV_RESULT KV_CALL KV_FindEndPoints(uint32_t* handle, uint8_t type_mask, uint32_t* count);

/**
 * Copies one entry of a KV_FindEndPoints() list.
 * @param[in]  handle A KV_FindEndPoints() handle.
 * @param[in]  index  0 to count - 1.
 * @param[out] out    Receives the entry, zero-padded.
 * @retval KV_SUCCESS             @p out is filled.
 * @retval KV_FAIL                @p handle is not in use, or @p index is not below the count.
 * @retval KV_WRONG_RESOURCE_TYPE @p handle names a device list or a subscription.
 * @retval KV_INVALID_ARGUMENT    @p out is null.
 */
KV_API KV_RESULT KV_CALL KV_GetFoundEndPointInfo(uint32_t handle, uint32_t index, _KV_ENDPOINT_INFO* out);

/**
 * Lists the readers that answer on the endpoints of @p type_mask: bus addresses 0-3 on each
 * serial line, 0 on each USB reader, each asked for its identity up to twice. Needs no
 * KV_InitDevice() and changes no initialised reader, but closes each probed port afterwards
 * (the next call on a reader opens it again). An endpoint that cannot be opened, or is busy,
 * has no readers in the list. Lines are probed side by side: blocks up to about 12 s (4
 * addresses x 2 tries x (1 s reply time-out + 0.5 s to send)), longer while readers of the
 * line are busy.
 * @param[out] handle    Receives the list handle; free it with KV_CloseResource().
 * @param[in]  type_mask Bit 0 USB HID, bit 1 serial.
 * @param[out] count     Receives the number of readers found.
 * @retval KV_SUCCESS          The list is made; read it with KV_GetFoundDeviceInfo().
 * @retval KV_INVALID_ARGUMENT @p handle or @p count is null.
 * @retval KV_FAIL             The list could not be stored, or a probe thread could not start.
 */
KV_API KV_RESULT KV_CALL KV_FindDevices(uint32_t* handle, uint8_t type_mask, uint32_t* count);

/**
 * Copies one entry of a KV_FindDevices() list: the endpoint and the reader behind it.
 * @param[in]  handle   A KV_FindDevices() handle.
 * @param[in]  index    0 to count - 1.
 * @param[out] endpoint Receives the endpoint, zero-padded.
 * @param[out] device   Receives the reader's identity; _KV_DEVICE_INFO_EXT::address is its bus address.
 * @retval KV_SUCCESS             Both outputs are filled.
 * @retval KV_FAIL                @p handle is not in use, or @p index is not below the count.
 * @retval KV_WRONG_RESOURCE_TYPE @p handle names an endpoint list or a subscription.
 * @retval KV_INVALID_ARGUMENT    @p endpoint or @p device is null.
 */
KV_API KV_RESULT KV_CALL KV_GetFoundDeviceInfo(uint32_t handle, uint32_t index, _KV_ENDPOINT_INFO* endpoint,
                                               _KV_DEVICE_INFO_EXT* device);

/** @} */

/**
 * @defgroup kv_devices Devices
 * @brief Initialising, closing and asking a reader.
 *
 * Every device function names the reader by its endpoint and its bus address (0-3 on a
 * serial line, 0 on a USB reader). Functions that need an initialised reader return
 * ::KV_NEED_INITIALIZATION until KV_InitDevice() has succeeded for that endpoint and
 * address, and again after a failure that cost the reader its key (no reply, a corrupt
 * reply, a lost port): call KV_InitDevice() again (a subscribed reader is keyed again by
 * the library within about 125 ms).
 *
 * Results every function that talks to a reader can give, besides those it names:
 * - ::KV_OPEN_CONNECTION_ERROR: the port is closed (after KV_FindDevices() or
 *   KV_CommitSettings()) and cannot be opened again: missing, busy, or not configurable.
 * - ::KV_DEVICE_NOT_RESPONDING: no reply within the command's time-out, or the request
 *   could not be sent within 500 ms.
 * - ::KV_COMMUNICATION_ERROR: the reply was incomplete, corrupt or too short, the port
 *   failed, or the reader reported a frame error.
 * - ::KV_DEVICE_DISCONNECTED: the port vanished during the exchange (USB unplugged).
 * - A refusal of the reader gives the result of its code: ::KV_UNKNOWN_COMMAND,
 *   ::KV_DEVICE_IN_BOOT, ::KV_NEED_INITIALIZATION, or the results the function names;
 *   a code without a result of its own gives ::KV_FAIL. The guide has the whole table.
 * - ::KV_FAIL when memory runs out.
 *
 * Time limits are counted once the call has the reader and the line: it first waits for a
 * call in progress on the same reader (a firmware update holds it for minutes) and for an
 * exchange in progress on the same line (the event poll's or another reader's, at most
 * about 2.5 s each). Calls on one reader are serialised; calls on different readers overlap
 * up to the line.
 * @{
 */

/**
 * Keys the reader: creates its entry (and opens the port) when missing and runs the key
 * exchange. Call it before the functions that need an initialised reader, and again after
 * ::KV_NEED_INITIALIZATION. Blocks up to 1.5 s (1 s reply time-out).
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address: 0-3 on ::ET_SERIAL, 0 on ::ET_USBHID.
 * @retval KV_SUCCESS                     The reader is ready.
 * @retval KV_INVALID_ARGUMENT            @p endpoint or its address is null or empty.
 * @retval KV_UNSUPPORTED_CONNECTION_TYPE The endpoint type is neither ::ET_USBHID nor ::ET_SERIAL.
 * @retval KV_INVALID_DEVICE_ADDRESS      @p address is above the endpoint type's limit.
 * @retval KV_OPEN_CONNECTION_ERROR       The port cannot be opened.
 * @retval KV_DEVICE_NOT_RESPONDING       No answer within 1 s.
 * @retval KV_COMMUNICATION_ERROR         See @ref kv_devices.
 * @retval KV_DEVICE_DISCONNECTED         See @ref kv_devices.
 * @retval KV_FAIL                        The reader refused the key exchange (its other refusals:
 *                                        see @ref kv_devices).
 */
KV_API KV_RESULT KV_CALL KV_InitDevice(const _KV_ENDPOINT* endpoint, uint8_t address);

/**
 * Forgets the reader: ends its subscriptions' queues (KV_PollEvents() then gives
 * ::KV_EVENT_QUEUE_CLOSED) and closes the port with the last reader of the endpoint.
 * Sends nothing. Waits for a call in progress on the reader (a firmware update: minutes) and
 * for the endpoint's event poll in progress (at most about 2.5 s per subscribed reader).
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @retval KV_SUCCESS          The reader is closed.
 * @retval KV_INVALID_ARGUMENT @p endpoint or its address is null.
 * @retval KV_FAIL             No such reader (never created, or closed already).
 */
KV_API KV_RESULT KV_CALL KV_CloseDevice(const _KV_ENDPOINT* endpoint, uint8_t address);

/**
 * Reads the reader's 3 information bytes. Needs KV_InitDevice(); refused while the reader is
 * isolated. Any failure costs the reader its key. Blocks up to 2 s (1.5 s reply time-out).
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address.
 * @param[out] out      Receives the address and the bytes; may be null.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised, key lost, or isolated (KV_IsolateDevice()).
 * @retval KV_OPEN_CONNECTION_ERROR See @ref kv_devices, as the other transport results.
 */
KV_API KV_RESULT KV_CALL KV_GetInfo(const _KV_ENDPOINT* endpoint, uint8_t address, _KV_DEVICE_INFO* out);

/**
 * Reads the reader's identity. Needs no KV_InitDevice() and touches no reader entry. Opens
 * the port when it is not open; closes it again unless initialised readers of the endpoint
 * use it. Blocks up to 1.5 s (1 s reply time-out).
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address: 0-3 on ::ET_SERIAL, 0 on ::ET_USBHID.
 * @param[out] out      Receives the identity; may be null.
 * @retval KV_SUCCESS                     Done.
 * @retval KV_INVALID_ARGUMENT            @p endpoint or its address is null or empty.
 * @retval KV_UNSUPPORTED_CONNECTION_TYPE The endpoint type is neither ::ET_USBHID nor ::ET_SERIAL.
 * @retval KV_INVALID_DEVICE_ADDRESS      @p address is above the endpoint type's limit.
 * @retval KV_OPEN_CONNECTION_ERROR       See @ref kv_devices, as the other transport results
 *                                        and refusals.
 */
KV_API KV_RESULT KV_CALL KV_GetInfoExt(const _KV_ENDPOINT* endpoint, uint8_t address,
                                       _KV_DEVICE_INFO_EXT* out);

/**
 * Reads the input pins and the card in the field. Needs KV_InitDevice(). Blocks up to 2.5 s
 * (2 s reply time-out).
 * @param[in]  endpoint    The endpoint.
 * @param[in]  address     Bus address.
 * @param[out] status_type Receives 1 no card; 9 a card without memory, or without profiles
 *                         in it; 10 a card whose memory could not be read; 26 a card with its
 *                         profile block; 0 an answer of another length; may be null.
 * @param[out] pin_states  Receives the input pins: bit 0 tamper; bits 1, 2 and 3 relay, door
 *                         sensor and button, each 0 when active (the events report them
 *                         inverted, as 1); may be null.
 * @param[out] card        Receives the card type and 7 UID bytes (zeros without a card);
 *                         cardUid[7] is left as it was; may be null.
 * @param[out] memory      Receives the profile block number and, for 26, its data; zeros
 *                         otherwise; may be null.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_OPEN_CONNECTION_ERROR See @ref kv_devices, as the other transport results.
 */
KV_API KV_RESULT KV_CALL KV_GetStatus(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t* status_type,
                                      uint8_t* pin_states, _KV_CARD_INFO* card, _KV_CARD_MEMORY* memory);

/**
 * Keeps the event poll away from the reader, so a sequence of card commands is not
 * interleaved with status polls. Acts only while the endpoint has subscriptions; otherwise
 * it changes nothing and still succeeds. Sends nothing; waits for the endpoint's poll in
 * progress (at most about 2.5 s per subscribed reader of the line).
 * The reader stays usable for everything but KV_GetInfo().
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @retval KV_SUCCESS             Isolated (if subscribed and ready), or nothing to do.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION No entry for the reader (never initialised, or closed).
 */
KV_API KV_RESULT KV_CALL KV_IsolateDevice(const _KV_ENDPOINT* endpoint, uint8_t address);

/**
 * Undoes KV_IsolateDevice(): the event poll resumes and reports only what changed meanwhile.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @retval KV_SUCCESS             Back to ready (if it was isolated), or nothing to do.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION No entry for the reader.
 */
KV_API KV_RESULT KV_CALL KV_ResetIsolation(const _KV_ENDPOINT* endpoint, uint8_t address);

/**
 * Sets the reader's control outputs; the three bytes are passed through in this order.
 * Needs KV_InitDevice(). Blocks up to 2 s.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @param[in] v1       First byte.
 * @param[in] v2       Second byte.
 * @param[in] v3       Third byte.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_OPEN_CONNECTION_ERROR See @ref kv_devices, as the other transport results.
 */
KV_API KV_RESULT KV_CALL KV_SetControlOutputState(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t v1,
                                                  uint8_t v2, uint8_t v3);

/**
 * Starts a codogramm; the five bytes are passed through (p3 and p4 change places on the
 * wire, as the reader expects). Needs KV_InitDevice(). Blocks up to 2 s.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @param[in] p1       First byte.
 * @param[in] p2       Second byte.
 * @param[in] p3       Third byte.
 * @param[in] p4       Fourth byte.
 * @param[in] p5       Fifth byte.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_OPEN_CONNECTION_ERROR See @ref kv_devices, as the other transport results.
 */
KV_API KV_RESULT KV_CALL KV_StartCodogramm(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t p1,
                                           uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5);

/**
 * Stores a codogramm in the reader. Needs KV_InitDevice(). Blocks up to 2 s.
 * @param[in] endpoint  The endpoint.
 * @param[in] address   Bus address.
 * @param[in] number    Codogramm number, 1 or more.
 * @param[in] codogramm Bit count (0-32) and pattern.
 * @retval KV_SUCCESS             Stored.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p codogramm is null, @p number is 0, the bit count is above 32
 *                                (nothing sent), or the reader has no codogramm @p number.
 * @retval KV_OPEN_CONNECTION_ERROR See @ref kv_devices, as the other transport results.
 */
KV_API KV_RESULT KV_CALL KV_WriteCodogramm(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t number,
                                           const _KV_CODOGRAMM* codogramm);

/** @} */

/**
 * @defgroup kv_settings Settings and profiles
 * @brief Settings blocks (unlock, read, write, commit), the card mask and card profiles.
 *
 * The four settings functions need no KV_InitDevice(): they create the reader's entry and
 * send plain commands. The reader takes writes and the commit only after
 * KV_UnlockSettigns() with the right PIN, and answers ::KV_COMMAND_TIMEOUT when it is not
 * (or no longer) waiting for them. Each blocks up to 2 s (1.5 s reply time-out). The
 * transport results and refusals of @ref kv_devices apply to all seven functions.
 * @{
 */

/**
 * Sets the card technologies the reader accepts. Needs KV_InitDevice(); any failure costs
 * the reader its key.
 * @param[in] endpoint  The endpoint.
 * @param[in] address   Bus address.
 * @param[in] card_mask The mask, passed through.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 */
KV_API KV_RESULT KV_CALL KV_SetCardsMask(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t card_mask);

/**
 * Clears the card profiles stored in the reader. Needs KV_InitDevice().
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 */
KV_API KV_RESULT KV_CALL KV_ClearProfiles(const _KV_ENDPOINT* endpoint, uint8_t address);

/**
 * Stores a card profile: which card block the reader reads, with which keys. Needs KV_InitDevice().
 * @param[in] endpoint    The endpoint.
 * @param[in] address     Bus address.
 * @param[in] profile_num Profile number, passed through.
 * @param[in] block_num   Card block number, passed through.
 * @param[in] params      The keys and access flags.
 * @retval KV_SUCCESS             Stored.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p params is null (nothing sent), or the reader rejected the profile.
 */
KV_API KV_RESULT KV_CALL KV_WriteProfile(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t profile_num,
                                         uint8_t block_num, const _KV_CARD_AUTH_PARAMS* params);

/**
 * Opens the reader's settings for reading, writing and commit.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address: 0-3 on ::ET_SERIAL, 0 on ::ET_USBHID.
 * @param[in] pin      The settings PIN.
 * @retval KV_SUCCESS                     The reader waits for settings commands.
 * @retval KV_INVALID_ARGUMENT            @p endpoint or its address is null or empty.
 * @retval KV_UNSUPPORTED_CONNECTION_TYPE The endpoint type is neither ::ET_USBHID nor ::ET_SERIAL.
 * @retval KV_INVALID_DEVICE_ADDRESS      @p address is above the endpoint type's limit.
 * @retval KV_INVALID_PIN                 Wrong PIN.
 */
KV_API KV_RESULT KV_CALL KV_UnlockSettigns(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t pin);

/**
 * Makes the written blocks the reader's settings, then closes the port whatever the answer
 * (the next call opens it again).
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address: 0-3 on ::ET_SERIAL, 0 on ::ET_USBHID.
 * @param[in] pin      The settings PIN.
 * @retval KV_SUCCESS                     Committed.
 * @retval KV_INVALID_ARGUMENT            @p endpoint or its address is null or empty.
 * @retval KV_UNSUPPORTED_CONNECTION_TYPE The endpoint type is neither ::ET_USBHID nor ::ET_SERIAL.
 * @retval KV_INVALID_DEVICE_ADDRESS      @p address is above the endpoint type's limit.
 * @retval KV_INVALID_PIN                 Wrong PIN.
 * @retval KV_COMMAND_TIMEOUT             Not unlocked, or the reader stopped waiting.
 */
KV_API KV_RESULT KV_CALL KV_CommitSettings(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t pin);

/**
 * Reads one 32-byte settings block. Bank 0, block 0 is the settings record: its byte 3 (the
 * default-settings flag) is returned as 1 whatever the reader holds, so writing the record
 * back never resets the reader.
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address: 0-3 on ::ET_SERIAL, 0 on ::ET_USBHID.
 * @param[in]  bank     0 settings, 1 profile slots.
 * @param[in]  block    Block number in the bank.
 * @param[out] buffer   Receives min(@p size, 32) bytes; may be null.
 * @param[in]  size     Size of @p buffer; 0 or less copies nothing (the block is still read).
 * @retval KV_SUCCESS                     Read.
 * @retval KV_INVALID_ARGUMENT            @p endpoint or its address is null or empty.
 * @retval KV_UNSUPPORTED_CONNECTION_TYPE The endpoint type is neither ::ET_USBHID nor ::ET_SERIAL.
 * @retval KV_INVALID_DEVICE_ADDRESS      @p address is above the endpoint type's limit.
 * @retval KV_FAIL                        No such block.
 * @retval KV_COMMAND_TIMEOUT             The reader is not waiting for settings commands.
 */
KV_API KV_RESULT KV_CALL KV_ReadSettingsBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t bank,
                                              uint16_t block, void* buffer, int32_t size);

/**
 * Writes one 32-byte settings block: the first min(@p size, 32) bytes of @p data, then zeros.
 * Takes effect with KV_CommitSettings().
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address: 0-3 on ::ET_SERIAL, 0 on ::ET_USBHID.
 * @param[in] bank     0 settings, 1 profile slots.
 * @param[in] block    Block number in the bank.
 * @param[in] data     The bytes.
 * @param[in] size     Number of bytes in @p data, 1 or more.
 * @retval KV_SUCCESS                     Written.
 * @retval KV_INVALID_ARGUMENT            @p endpoint or its address is null or empty.
 * @retval KV_UNSUPPORTED_CONNECTION_TYPE The endpoint type is neither ::ET_USBHID nor ::ET_SERIAL.
 * @retval KV_INVALID_DEVICE_ADDRESS      @p address is above the endpoint type's limit.
 * @retval KV_FAIL                        @p data is null or @p size below 1 (nothing sent), or no such block.
 * @retval KV_COMMAND_TIMEOUT             Not unlocked, or the reader stopped waiting.
 * @retval KV_INVALID_PIN                 The reader refused the write (not unlocked with the right PIN).
 */
KV_API KV_RESULT KV_CALL KV_WriteSettingsBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t bank,
                                               uint16_t block, const void* data, int32_t size);

/** @} */

/**
 * @defgroup kv_cards Cards
 * @brief The card in front of a reader: simple poll, ISO/IEC 14443 steps, MIFARE blocks.
 *
 * All but KV_GetCard() need KV_InitDevice() and send enciphered commands; each blocks up to
 * 2 s (1.5 s reply time-out; KV_Iso_Rats() 2.5 s). The transport results and refusals of
 * @ref kv_devices apply to all. Card refusals: ::KV_NO_CARD (no card in the field),
 * ::KV_INCOMPATIBLE_CARD (neither MIFARE Classic nor Plus), ::KV_UNKNOWN_CARD (card type not
 * recognised), ::KV_CARD_AUTH_ERROR (sector authentication failed). Authenticate
 * (KV_MF_AuthorizeClassic() or KV_Iso_Auth()) before reading or writing blocks of the same
 * card, and isolate the reader (KV_IsolateDevice()) around such a sequence while it has
 * subscriptions.
 * @{
 */

/**
 * Polls the reader for a card code without framing or cipher. Needs no KV_InitDevice()
 * (creates the reader's entry). Always waits the whole 500 ms for the answer.
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address: 0-3 on ::ET_SERIAL, 0 on ::ET_USBHID.
 * @param[out] status   Receives 1 no card, 9 a card code; may be null.
 * @param[out] buffer   With a card: zeroed over @p size, then receives min(@p size, length) bytes; may be
 * null.
 * @param[in]  size     Size of @p buffer; 0 or less: nothing written.
 * @param[out] length   Receives the number of bytes the reader sent (0 without a card); may be null.
 * @retval KV_SUCCESS                     Done.
 * @retval KV_INVALID_ARGUMENT            @p endpoint or its address is null or empty.
 * @retval KV_UNSUPPORTED_CONNECTION_TYPE The endpoint type is neither ::ET_USBHID nor ::ET_SERIAL.
 * @retval KV_INVALID_DEVICE_ADDRESS      @p address is above the endpoint type's limit.
 * @retval KV_DEVICE_NOT_RESPONDING       Not a byte within 500 ms.
 * @retval KV_OPEN_CONNECTION_ERROR       See @ref kv_devices; KV_DEVICE_DISCONNECTED and
 *                                        KV_COMMUNICATION_ERROR likewise (no refusals).
 */
KV_API KV_RESULT KV_CALL KV_GetCard(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t* status,
                                    void* buffer, int32_t size, int32_t* length);

/**
 * Switches the reader's RF field off and on, so the card starts afresh.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 */
KV_API KV_RESULT KV_CALL KV_ResetField(const _KV_ENDPOINT* endpoint, uint8_t address);

/**
 * Sends RATS to the selected ISO 14443-4 card and returns its answer to select.
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address.
 * @param[out] buffer   Receives min(@p size, answer length) bytes; may be null.
 * @param[in]  size     Size of @p buffer; 0 or less copies nothing.
 * @param[out] length   Receives min(@p size, answer length), @p size taken as unsigned (so the
 *                      answer length for a negative size), whether or not a byte was copied;
 *                      may be null.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_Iso_Rats(const _KV_ENDPOINT* endpoint, uint8_t address, void* buffer,
                                     int32_t size, int32_t* length);

/**
 * Requests, runs anticollision on and selects the card in the field.
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address.
 * @param[out] sak      Receives SAK; may be null.
 * @param[out] atqa     Receives ATQA; may be null.
 * @param[out] uid      Receives min(@p size, 10) of the 10 UID bytes the reader sends; may be null.
 * @param[in]  size     Size of @p uid; 0 or less copies nothing.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_Iso_Ras(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t* sak,
                                    uint16_t* atqa, void* uid, int32_t size);

/**
 * Sends a command to the card and returns its response.
 * @param[in]  endpoint        The endpoint.
 * @param[in]  address         Bus address.
 * @param[in]  command         The command bytes.
 * @param[in]  command_length  1-255.
 * @param[out] response        Receives min(@p response_size, response length) bytes; may be null.
 * @param[in]  response_size   Size of @p response; 0 or less copies nothing.
 * @param[out] response_length Receives min(@p response_size, response length), the size taken as
 *                             unsigned (so the response length for a negative size), whether
 *                             or not a byte was copied; may be null.
 * @retval KV_SUCCESS             Done.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p command is null or @p command_length outside 1-255 (nothing sent).
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_Iso_Exchange(const _KV_ENDPOINT* endpoint, uint8_t address, const void* command,
                                         int32_t command_length, void* response, int32_t response_size,
                                         int32_t* response_length);

/**
 * Authenticates with an AES key (MIFARE Plus). The key goes out as 16 bytes: shorter keys
 * are padded with zeros, longer ones cut.
 * @param[in] endpoint   The endpoint.
 * @param[in] address    Bus address.
 * @param[in] key_number Key number on the card (0x9003, or 0x4000 + 2 x sector for a sector key).
 * @param[in] key        The key bytes.
 * @param[in] key_length Number of key bytes, 1 or more.
 * @retval KV_SUCCESS             Authenticated.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p key is null or @p key_length below 1 (nothing sent).
 * @retval KV_CARD_AUTH_ERROR     The card refused the key.
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_Iso_Auth(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t key_number,
                                     const void* key, int32_t key_length);

/**
 * Authenticates a MIFARE Classic sector with a 6-byte key.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @param[in] block    A block of the sector.
 * @param[in] key_type 0 key A, 1 key B.
 * @param[in] key6     The 6 key bytes.
 * @retval KV_SUCCESS             Authenticated.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p key6 is null (nothing sent).
 * @retval KV_CARD_AUTH_ERROR     The card refused the key.
 * @retval KV_NO_CARD             No card in the field.
 * @retval KV_INCOMPATIBLE_CARD   Not a MIFARE Classic or Plus card.
 */
KV_API KV_RESULT KV_CALL KV_MF_AuthorizeClassic(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block,
                                                uint8_t key_type, const void* key6);

/**
 * Reads a 16-byte card block after authentication.
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address.
 * @param[in]  block    Block number.
 * @param[in]  flags    0 after KV_MF_AuthorizeClassic(), 2 after KV_Iso_Auth().
 * @param[out] buffer   Receives min(@p size, 16) bytes; may be null.
 * @param[in]  size     Size of @p buffer; 0 or less copies nothing.
 * @retval KV_SUCCESS             Read.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_CARD_AUTH_ERROR     Not authenticated for the block.
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_MF_ReadBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block,
                                         uint8_t flags, void* buffer, int32_t size);

/**
 * Writes a 16-byte card block after authentication.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @param[in] block    Block number.
 * @param[in] flags    0 after KV_MF_AuthorizeClassic(), 2 after KV_Iso_Auth().
 * @param[in] data     The bytes; the first 16 are written.
 * @param[in] size     Number of bytes in @p data, 16 or more.
 * @retval KV_SUCCESS             Written.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p data is null or @p size below 16 (nothing sent).
 * @retval KV_CARD_AUTH_ERROR     Not authenticated for the block.
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_MF_WriteBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block,
                                          uint8_t flags, const void* data, int32_t size);

/**
 * Writes a card block with the keys of the profile stored in the reader (KV_WriteProfile()).
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @param[in] memory   Block number and the 16 bytes.
 * @retval KV_SUCCESS             Written.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p memory is null (nothing sent), or the write through the profile failed.
 * @retval KV_WRONG_PROFILE       The stored profile does not fit the card.
 * @retval KV_CARD_AUTH_DENIED    The profile does not allow writing this block.
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_WriteBlock(const _KV_ENDPOINT* endpoint, uint8_t address,
                                       const _KV_CARD_MEMORY* memory);

/**
 * Reads a card block with the keys given.
 * @param[in]     endpoint The endpoint.
 * @param[in]     address  Bus address.
 * @param[in,out] memory   Block number in; its 16 bytes out. A read the reader refused gives
 *                         zeros, as does an answer for another block; after a failure of the
 *                         line the data are left as they were.
 * @param[in]     params   The keys.
 * @retval KV_SUCCESS             Read.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p memory or @p params is null (nothing sent).
 * @retval KV_CARD_AUTH_ERROR     The card refused the keys.
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_ReadBlockDirect(const _KV_ENDPOINT* endpoint, uint8_t address,
                                            _KV_CARD_MEMORY* memory, const _KV_CARD_AUTH_PARAMS* params);

/**
 * Writes a card block with the keys given.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @param[in] memory   Block number and the 16 bytes.
 * @param[in] params   The keys.
 * @retval KV_SUCCESS             Written.
 * @retval KV_INVALID_ARGUMENT    @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION Not initialised or key lost.
 * @retval KV_FAIL                @p memory or @p params is null (nothing sent).
 * @retval KV_CARD_AUTH_ERROR     The card refused the keys.
 * @retval KV_NO_CARD             No card in the field.
 */
KV_API KV_RESULT KV_CALL KV_WriteBlockDirect(const _KV_ENDPOINT* endpoint, uint8_t address,
                                             const _KV_CARD_MEMORY* memory,
                                             const _KV_CARD_AUTH_PARAMS* params);

/** @} */

/**
 * @defgroup kv_events Events
 * @brief Card and input events of initialised readers, polled by the library.
 * @{
 */

/**
 * Subscribes to the events of an initialised reader (ready or isolated). A thread of the
 * library polls the endpoint's subscribed readers every 125 ms and queues, for each
 * subscription, the events whose type bit is set in @p mask:
 * 2 card placed (payload: _KV_CARD_INFO without its last UID byte, 8 bytes),
 * 4 card removed (no payload), 8 relay, 16 tamper, 32 button, 64 door sensor (payload: one
 * byte, previous state x 2 + new state). The first poll only records the inputs. A queue
 * keeps the newest 10 events. The poll also keys the reader again after a failure. Blocks
 * while another call holds the reader.
 * @param[out] handle   Receives the subscription handle for KV_PollEvents(); end it with KV_CloseResource().
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address.
 * @param[in]  mask     Event type bits to queue.
 * @param[in]  wake     Signalled once per queued event (see ::KV_WAKE_HANDLE); kept until the subscription
 * ends.
 * @retval KV_SUCCESS               Subscribed.
 * @retval KV_INVALID_ARGUMENT      @p handle or @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION   Not initialised, key lost, or closed.
 * @retval KV_OPEN_CONNECTION_ERROR The port is closed and cannot be opened again.
 * @retval KV_FAIL                  The subscription could not be stored, or the poll thread could not start.
 */
KV_API KV_RESULT KV_CALL KV_Subscribe(uint32_t* handle, const _KV_ENDPOINT* endpoint, uint8_t address,
                                      uint32_t mask, KV_WAKE_HANDLE wake);

/**
 * Takes the oldest queued event. Blocks up to @p timeout_ms; closing the subscription does
 * not wake it.
 * @param[in]  handle     A KV_Subscribe() handle.
 * @param[out] type       Receives the event type bit; may be null.
 * @param[out] payload    Receives the payload pointer (null for card removed); valid until
 *                        this thread calls KV_PollEvents() again or ends; may be null.
 * @param[in]  timeout_ms Longest wait in milliseconds; 0 or less: no wait.
 * @retval KV_SUCCESS             An event was taken.
 * @retval KV_EVENT_QUEUE_EMPTY   None came in time (also when the subscription ended meanwhile).
 * @retval KV_EVENT_QUEUE_CLOSED  The reader was closed (KV_CloseDevice()).
 * @retval KV_INVALID_HANDLE      @p handle is 0.
 * @retval KV_FAIL                @p handle is not in use (never issued, or closed).
 * @retval KV_WRONG_RESOURCE_TYPE @p handle names a list.
 */
KV_API KV_RESULT KV_CALL KV_PollEvents(uint32_t handle, uint32_t* type, const void** payload,
                                       int32_t timeout_ms);

/** @} */

/**
 * @defgroup kv_firmware Firmware and fingerprints
 * @brief Loading firmware through the boot loader; the fingerprint module behind a reader.
 * @{
 */

/**
 * Loads a firmware image into the reader through its boot loader, in 32-byte blocks in the
 * order the boot loader asks for them. Needs no KV_InitDevice() (creates the reader's entry).
 * The file is read whole before the reader is touched. The reader is left in its boot
 * loader's mode: it needs KV_InitDevice() afterwards. Holds the reader, and the calling
 * thread, for the whole update: 3 s after the switch to the boot loader, up to 2 s per
 * block exchange, 3 s at the end; a boot loader that stays busy is given 60 s.
 * @param[in] endpoint      The endpoint.
 * @param[in] address       Bus address: 0-3 on ::ET_SERIAL, 0 on ::ET_USBHID.
 * @param[in] firmware_path Path of the image file.
 * @param[in] callback      Progress (see ::KV_FIRMWARE_PROGRESS); may be null. It gets
 *                          ::STAGE_BOOT first, ::STAGE_WRITE every 50 accepted blocks, then
 *                          ::STAGE_COMPLETE or ::STAGE_COMPLETE_ERROR; when the switch to the
 *                          boot loader itself fails, nothing after ::STAGE_BOOT.
 * @retval KV_SUCCESS                     The boot loader took the image.
 * @retval KV_FILE_NOT_FOUND              @p firmware_path is null, or not a readable regular file
 *                                        (nothing sent, no callback).
 * @retval KV_INVALID_ARGUMENT            @p endpoint or its address is null or empty, or the image is
 *                                        empty or over 65536 blocks (2 MiB) (nothing sent, no callback).
 * @retval KV_UNSUPPORTED_CONNECTION_TYPE The endpoint type is neither ::ET_USBHID nor ::ET_SERIAL.
 * @retval KV_INVALID_DEVICE_ADDRESS      @p address is above the endpoint type's limit.
 * @retval KV_FIRMWARE_MISMATCH           The image does not fit the reader, or the boot loader
 *                                        asked for a block beyond its end.
 * @retval KV_FAIL                        A block refused three times in a row, a boot loader busy
 *                                        for 60 s, or an unknown boot loader answer three times.
 * @retval KV_DEVICE_NOT_RESPONDING       No answer, three times in a row (or to the switch).
 * @retval KV_OPEN_CONNECTION_ERROR       The port cannot be opened (also after the reader restarts).
 * @retval KV_COMMUNICATION_ERROR         Corrupt answers three times in a row (or to the switch).
 * @retval KV_DEVICE_DISCONNECTED         The port vanished, three times in a row (or at the switch).
 */
KV_API KV_RESULT KV_CALL KV_UpdateFirmware(const _KV_ENDPOINT* endpoint, uint8_t address,
                                           const char* firmware_path, KV_FIRMWARE_PROGRESS callback);

/**
 * Starts an enrolment into the fingerprint module's RAM and waits for the module's answer:
 * up to 10 s, plus one exchange (2 s) to send and one to read. Needs KV_InitDevice().
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @retval KV_SUCCESS               Enrolled.
 * @retval KV_INVALID_ARGUMENT      @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION   Not initialised or key lost.
 * @retval KV_FINGERPRINT_NOT_FOUND The module saw no finger.
 * @retval KV_FAIL                  The module refused otherwise, or gave no answer within 10 s.
 * @retval KV_OPEN_CONNECTION_ERROR See @ref kv_devices, as the other transport results.
 */
KV_API KV_RESULT KV_CALL KV_FP_EnrollAndStoreRam(const _KV_ENDPOINT* endpoint, uint8_t address);

/**
 * Reads the enrolled 498-byte template in 16 chunks. Needs KV_InitDevice(). Waits up to 10 s
 * for the module to announce the template, then up to 20 tries of 2 s per chunk.
 * @param[in]  endpoint The endpoint.
 * @param[in]  address  Bus address.
 * @param[out] buffer   Receives min(@p size, 498) bytes; may be null.
 * @param[in]  size     Size of @p buffer; 0 or less copies nothing.
 * @retval KV_SUCCESS               Read.
 * @retval KV_INVALID_ARGUMENT      @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION   Not initialised or key lost.
 * @retval KV_FINGERPRINT_NOT_FOUND Nothing is enrolled.
 * @retval KV_FAIL                  The module refused otherwise, did not announce the template
 *                                  (four empty answers, or 10 s), or did not hand a chunk over.
 * @retval KV_OPEN_CONNECTION_ERROR See @ref kv_devices, as the other transport results.
 */
KV_API KV_RESULT KV_CALL KV_FP_ReadEnroll(const _KV_ENDPOINT* endpoint, uint8_t address, void* buffer,
                                          int32_t size);

/**
 * Reads the template as KV_FP_ReadEnroll() does and writes its 498 bytes to a new file,
 * readable by its owner only (mode 0600 on Linux). The file is written beside @p path under
 * another name and then renamed, so a failure leaves a previous file at @p path as it was.
 * @param[in] endpoint The endpoint.
 * @param[in] address  Bus address.
 * @param[in] path     Path of the file.
 * @retval KV_SUCCESS        Written.
 * @retval KV_FILE_NOT_FOUND @p path is null (nothing sent), or the file cannot be created at @p path.
 * @retval KV_FAIL           The file cannot be written whole; or as KV_FP_ReadEnroll().
 * @retval KV_INVALID_ARGUMENT      @p endpoint is null.
 * @retval KV_NEED_INITIALIZATION   As KV_FP_ReadEnroll(), as are its other results.
 */
KV_API KV_RESULT KV_CALL KV_FP_ReadEnrollToFile(const _KV_ENDPOINT* endpoint, uint8_t address,
                                                const char* path);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* KVSDK_H */
