/* libkvsdk: access to Kelvanto card readers over USB HID and RS-485.
 *
 * Every function returns a KV_RESULT (except KV_GetVersion) and may be called
 * from any thread. Records are packed with 1-byte alignment and little-endian.
 * Strings are UTF-8 and NUL-terminated. Resource handles are opaque, non-zero
 * 32-bit values valid until KV_CloseResource.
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
/* The application's eventfd (or any descriptor taking an 8-byte write); negative: none. */
typedef int KV_WAKE_HANDLE;
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t KV_RESULT;

/* Result codes. */
#define KV_SUCCESS 0u
#define KV_FAIL 1u
#define KV_NOT_IMPLEMENTED 2u
#define KV_INVALID_ARGUMENT 3u
#define KV_INVALID_HANDLE 4u
#define KV_WRONG_RESOURCE_TYPE 5u
#define KV_UNSUPPORTED_CONNECTION_TYPE 6u
#define KV_ADDRESS_TYPE_MISMATCH 7u
#define KV_INVALID_DEVICE_ADDRESS 8u
#define KV_NOT_SUPPORTED_BY_DEVICE 9u
#define KV_DEVICE_DISCONNECTED 10u
#define KV_DEVICE_NOT_RESPONDING 11u
#define KV_COMMUNICATION_ERROR 12u
#define KV_PROTOCOL_ERROR 13u
#define KV_EVENT_QUEUE_EMPTY 14u
#define KV_EVENT_QUEUE_CLOSED 15u
#define KV_NEED_INITIALIZATION 16u
#define KV_UNKNOWN_COMMAND 17u
#define KV_INVALID_COMMAND_PARAMETER 18u
#define KV_INVALID_PIN 19u
#define KV_COMMAND_TIMEOUT 20u
#define KV_NO_CARD 21u
#define KV_UNKNOWN_CARD 22u
#define KV_INCOMPATIBLE_CARD 23u
#define KV_CARD_AUTH_ERROR 24u
#define KV_WRONG_PROFILE 25u
#define KV_CARD_AUTH_DENIED 26u
#define KV_OPEN_CONNECTION_ERROR 27u
#define KV_CLOSE_CONNECTION_ERROR 28u
#define KV_SEND_ERROR 29u
#define KV_READ_ERROR 30u
#define KV_CONNECTION_CLOSED 31u
#define KV_DEVICE_IN_BOOT 32u
#define KV_FIRMWARE_MISMATCH 33u
#define KV_FILE_NOT_FOUND 34u
#define KV_FINGERPRINT_NOT_FOUND 35u

/* Endpoint type; as a filter argument a bit mask (bit 0 HID, bit 1 serial). */
typedef enum KV_ENDPOINT_TYPE { ET_UNKNOWN = 0, ET_USBHID = 1, ET_SERIAL = 2 } KV_ENDPOINT_TYPE;

/* Firmware update stage reported to the progress callback. */
typedef enum KV_STAGE {
    STAGE_BOOT = 0,
    STAGE_WRITE = 1,
    STAGE_COMPLETE = 2,
    STAGE_COMPLETE_ERROR = 3
} KV_STAGE;

#pragma pack(push, 1)

/* Names an endpoint: its type and its address (serial device path or HID serial number). */
typedef struct _KV_ENDPOINT {
    uint8_t ENDPOINT_TYPE;
    const char* address;
} _KV_ENDPOINT;

/* One found endpoint. */
typedef struct _KV_ENDPOINT_INFO {
    uint8_t ENDPOINT_TYPE;
    char address[64];
    char friendly_name[128];
} _KV_ENDPOINT_INFO;

/* Answer of the get_info request. */
typedef struct _KV_DEVICE_INFO {
    uint8_t address;
    uint8_t info[3];
} _KV_DEVICE_INFO;

/* Reader identity from the extended information request. */
typedef struct _KV_DEVICE_INFO_EXT {
    uint8_t address;
    uint32_t serial;
    uint8_t firmwareUpdateLock;
    uint8_t device_Type;
    uint16_t firmware;
    uint32_t capabilities;
} _KV_DEVICE_INFO_EXT;

typedef struct _KV_CARD_INFO {
    uint8_t cardType;
    uint8_t cardUid[8];
} _KV_CARD_INFO;

typedef struct _KV_CARD_MEMORY {
    uint8_t profile_block;
    uint8_t block_data[16];
} _KV_CARD_MEMORY;

typedef struct _KV_CARD_AUTH_PARAMS {
    uint8_t asscessFlags;
    uint8_t classicKey[6];
    uint8_t plusKey[16];
} _KV_CARD_AUTH_PARAMS;

typedef struct _KV_CODOGRAMM {
    uint8_t bit_count;
    uint32_t pattern;
} _KV_CODOGRAMM;

#pragma pack(pop)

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

/* Firmware progress: stage (KV_STAGE), current block, total blocks, error (a KV_RESULT). */
typedef void(KV_CALL* KV_FIRMWARE_PROGRESS)(int mode, int current_block, int total_blocks, int error);

/* ---- Library and resources ---------------------------------------------- */

/* Does nothing; always KV_SUCCESS. The library's tables live from load to unload. */
KV_API KV_RESULT KV_CALL KV_InitializeLib(void);
/* Does nothing; always KV_SUCCESS. */
KV_API KV_RESULT KV_CALL KV_Uninitialize(void);
/* Library version: major in the high 16 bits, minor in the low 16 bits (0x00010003). */
KV_API uint32_t KV_CALL KV_GetVersion(void);
/* Frees a list or subscription. KV_SUCCESS, or KV_FAIL for a handle not in use.
 * A call that is using the resource on another thread finishes safely. */
KV_API KV_RESULT KV_CALL KV_CloseResource(uint32_t handle);

/* ---- Discovery ---------------------------------------------------------- */

/* Lists reader endpoints selected by type_mask (bit 0 HID, bit 1 serial), HID first.
 * KV_SUCCESS with a list handle and its length (0 is a valid length), or KV_FAIL. */
KV_API KV_RESULT KV_CALL KV_FindEndPoints(uint32_t* handle, uint8_t type_mask, uint32_t* count);
/* Copies entry `index` of a KV_FindEndPoints list. KV_SUCCESS; KV_FAIL for an unknown
 * handle or an index out of range (out untouched); KV_WRONG_RESOURCE_TYPE for another list. */
KV_API KV_RESULT KV_CALL KV_GetFoundEndPointInfo(uint32_t handle, uint32_t index, _KV_ENDPOINT_INFO* out);
/* Probes every endpoint of type_mask for readers (bus addresses 0-3 on serial, 0 on HID).
 * KV_SUCCESS with a list handle and the number of readers, or KV_FAIL. */
KV_API KV_RESULT KV_CALL KV_FindDevices(uint32_t* handle, uint8_t type_mask, uint32_t* count);
/* Copies entry `index` of a KV_FindDevices list; results as KV_GetFoundEndPointInfo. */
KV_API KV_RESULT KV_CALL KV_GetFoundDeviceInfo(uint32_t handle, uint32_t index, _KV_ENDPOINT_INFO* endpoint,
                                               _KV_DEVICE_INFO_EXT* device);

/* ---- Devices ------------------------------------------------------------ *
 * Every device function names the reader by its endpoint and bus address.
 * A null endpoint gives KV_INVALID_ARGUMENT; a device that was not initialised
 * (or lost its key after a communication failure) gives KV_NEED_INITIALIZATION.
 * Calls on one reader are serialised; calls on different readers may overlap. */

/* Creates the reader's entry if needed and runs the key exchange. */
KV_API KV_RESULT KV_CALL KV_InitDevice(const _KV_ENDPOINT* endpoint, uint8_t address);
/* Forgets the reader; the port closes with its last reader. KV_FAIL when unknown. */
KV_API KV_RESULT KV_CALL KV_CloseDevice(const _KV_ENDPOINT* endpoint, uint8_t address);
KV_API KV_RESULT KV_CALL KV_GetInfo(const _KV_ENDPOINT* endpoint, uint8_t address, _KV_DEVICE_INFO* out);
/* Reads the reader's identity; needs no initialisation. */
KV_API KV_RESULT KV_CALL KV_GetInfoExt(const _KV_ENDPOINT* endpoint, uint8_t address,
                                       _KV_DEVICE_INFO_EXT* out);
KV_API KV_RESULT KV_CALL KV_GetStatus(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t* status_type,
                                      uint8_t* pin_states, _KV_CARD_INFO* card, _KV_CARD_MEMORY* memory);
KV_API KV_RESULT KV_CALL KV_IsolateDevice(const _KV_ENDPOINT* endpoint, uint8_t address);
KV_API KV_RESULT KV_CALL KV_ResetIsolation(const _KV_ENDPOINT* endpoint, uint8_t address);
KV_API KV_RESULT KV_CALL KV_SetControlOutputState(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t v1,
                                                  uint8_t v2, uint8_t v3);
KV_API KV_RESULT KV_CALL KV_StartCodogramm(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t p1,
                                           uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5);
KV_API KV_RESULT KV_CALL KV_WriteCodogramm(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t number,
                                           const _KV_CODOGRAMM* codogramm);

/* ---- Settings and profiles ---------------------------------------------- */

KV_API KV_RESULT KV_CALL KV_SetCardsMask(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t card_mask);
KV_API KV_RESULT KV_CALL KV_ClearProfiles(const _KV_ENDPOINT* endpoint, uint8_t address);
KV_API KV_RESULT KV_CALL KV_WriteProfile(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t profile_num,
                                         uint8_t block_num, const _KV_CARD_AUTH_PARAMS* params);
KV_API KV_RESULT KV_CALL KV_UnlockSettigns(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t pin);
KV_API KV_RESULT KV_CALL KV_CommitSettings(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t pin);
KV_API KV_RESULT KV_CALL KV_ReadSettingsBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t bank,
                                              uint16_t block, void* buffer, int32_t size);
KV_API KV_RESULT KV_CALL KV_WriteSettingsBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t bank,
                                               uint16_t block, const void* data, int32_t size);

/* ---- Cards -------------------------------------------------------------- */

KV_API KV_RESULT KV_CALL KV_GetCard(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t* status,
                                    void* buffer, int32_t size, int32_t* length);
KV_API KV_RESULT KV_CALL KV_ResetField(const _KV_ENDPOINT* endpoint, uint8_t address);
KV_API KV_RESULT KV_CALL KV_Iso_Rats(const _KV_ENDPOINT* endpoint, uint8_t address, void* buffer,
                                     int32_t size, int32_t* length);
KV_API KV_RESULT KV_CALL KV_Iso_Ras(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t* sak,
                                    uint16_t* atqa, void* uid, int32_t size);
KV_API KV_RESULT KV_CALL KV_Iso_Exchange(const _KV_ENDPOINT* endpoint, uint8_t address, const void* command,
                                         int32_t command_length, void* response, int32_t response_size,
                                         int32_t* response_length);
KV_API KV_RESULT KV_CALL KV_Iso_Auth(const _KV_ENDPOINT* endpoint, uint8_t address, uint16_t key_number,
                                     const void* key, int32_t key_length);
KV_API KV_RESULT KV_CALL KV_MF_AuthorizeClassic(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block,
                                                uint8_t key_type, const void* key6);
KV_API KV_RESULT KV_CALL KV_MF_ReadBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block,
                                         uint8_t flags, void* buffer, int32_t size);
KV_API KV_RESULT KV_CALL KV_MF_WriteBlock(const _KV_ENDPOINT* endpoint, uint8_t address, uint8_t block,
                                          uint8_t flags, const void* data, int32_t size);
KV_API KV_RESULT KV_CALL KV_WriteBlock(const _KV_ENDPOINT* endpoint, uint8_t address,
                                       const _KV_CARD_MEMORY* memory);
KV_API KV_RESULT KV_CALL KV_ReadBlockDirect(const _KV_ENDPOINT* endpoint, uint8_t address,
                                            _KV_CARD_MEMORY* memory, const _KV_CARD_AUTH_PARAMS* params);
KV_API KV_RESULT KV_CALL KV_WriteBlockDirect(const _KV_ENDPOINT* endpoint, uint8_t address,
                                             const _KV_CARD_MEMORY* memory,
                                             const _KV_CARD_AUTH_PARAMS* params);

/* ---- Events ------------------------------------------------------------- */

/* Subscribes to the events of an initialised reader. The library polls the reader every
 * 125 ms and queues, for each subscription, the events whose type bit is set in `mask`:
 * 2 card placed (payload: card type and 7 UID bytes), 4 card removed (no payload),
 * 8 relay, 16 tamper, 32 button, 64 door sensor (payload: one byte, previous state x 2 +
 * new state). The first poll only records the inputs. A queue keeps the newest 10 events.
 * `wake` is signalled when an event is queued: on Linux an eventfd (or negative for none)
 * receives the 8-byte value 1; on Windows an event object (or NULL for none) is set. KV_SUCCESS with a handle
 * for KV_PollEvents and KV_CloseResource; KV_NEED_INITIALIZATION when the reader is not initialised;
 * KV_INVALID_ARGUMENT for null pointers. */
KV_API KV_RESULT KV_CALL KV_Subscribe(uint32_t* handle, const _KV_ENDPOINT* endpoint, uint8_t address,
                                      uint32_t mask, KV_WAKE_HANDLE wake);
/* Takes the oldest queued event, waiting up to timeout_ms for one (0 or less: no wait).
 * type and payload may be null; the payload stays valid until this thread's next call.
 * KV_SUCCESS; KV_EVENT_QUEUE_EMPTY when nothing came; KV_EVENT_QUEUE_CLOSED after the
 * reader was closed; KV_INVALID_HANDLE for 0; KV_FAIL for an unknown handle;
 * KV_WRONG_RESOURCE_TYPE for a list handle. Closing the subscription does not wake a
 * waiting call: it returns KV_EVENT_QUEUE_EMPTY when its time-out ends. */
KV_API KV_RESULT KV_CALL KV_PollEvents(uint32_t handle, uint32_t* type, const void** payload,
                                       int32_t timeout_ms);

/* ---- Firmware and fingerprints ------------------------------------------ */

/* Loads the image file into the reader through its boot loader, in 32-byte blocks, and
 * blocks the calling thread meanwhile (other calls on the reader wait). The file is read
 * whole before the reader is touched. callback (may be null) gets STAGE_BOOT first,
 * STAGE_WRITE every 50 accepted blocks, then STAGE_COMPLETE or STAGE_COMPLETE_ERROR with
 * the result code. The reader is left in boot mode: it needs KV_InitDevice afterwards.
 * Refused with no callback and nothing sent: KV_FILE_NOT_FOUND when the path is not a
 * readable regular file (a directory, FIFO or device is not read); KV_INVALID_ARGUMENT
 * for an empty image or one over 65536 blocks (2 MiB). KV_FIRMWARE_MISMATCH when the
 * image does not fit the reader, also when the boot loader asks for a block beyond its
 * end; KV_FAIL when a block is refused three times in a row, or when the boot loader
 * stays busy for 60 s without a break. */
KV_API KV_RESULT KV_CALL KV_UpdateFirmware(const _KV_ENDPOINT* endpoint, uint8_t address,
                                           const char* firmware_path, KV_FIRMWARE_PROGRESS callback);
/* Starts an enrolment into the fingerprint module's RAM and waits up to 10 s for its
 * answer. KV_FINGERPRINT_NOT_FOUND when the module saw no finger; KV_FAIL on no answer. */
KV_API KV_RESULT KV_CALL KV_FP_EnrollAndStoreRam(const _KV_ENDPOINT* endpoint, uint8_t address);
/* Reads the enrolled 498-byte template; copies min(size, 498) bytes into buffer (may be
 * null). KV_FINGERPRINT_NOT_FOUND when nothing is enrolled; KV_FAIL when the module does
 * not hand the template over, also when it keeps answering for 10 s without announcing it. */
KV_API KV_RESULT KV_CALL KV_FP_ReadEnroll(const _KV_ENDPOINT* endpoint, uint8_t address, void* buffer,
                                          int32_t size);
/* Reads the template as KV_FP_ReadEnroll does and writes its 498 bytes to the file at path,
 * readable by its owner only (mode 0600). The file is written beside path under another
 * name and then put in its place, so a failure leaves a previous file at path as it was.
 * KV_FILE_NOT_FOUND when the file cannot be created at path; KV_FAIL when it cannot be
 * written whole. */
KV_API KV_RESULT KV_CALL KV_FP_ReadEnrollToFile(const _KV_ENDPOINT* endpoint, uint8_t address,
                                                const char* path);

#ifdef __cplusplus
}
#endif

#endif /* KVSDK_H */
