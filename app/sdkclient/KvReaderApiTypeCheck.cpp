// The program's records must match libkvsdk's byte for byte. The header is read here only
// for its layouts (nothing of the library is linked), inside a namespace of its own because
// its enumerators share their names with the program's.
#include <cstddef>
#include <cstdint>

#include "KvReaderApiType.h"

namespace c_api {
#include "kvsdk.h"
}

#define KV_SAME_FIELD(ours, theirs, field)                                                                   \
    static_assert(offsetof(ours, field) == offsetof(theirs, field) &&                                        \
                  sizeof(ours::field) == sizeof(theirs::field))

static_assert(sizeof(TPKV_ENDPOINT) == sizeof(c_api::_KV_ENDPOINT));
KV_SAME_FIELD(TPKV_ENDPOINT, c_api::_KV_ENDPOINT, ENDPOINT_TYPE);
KV_SAME_FIELD(TPKV_ENDPOINT, c_api::_KV_ENDPOINT, address);

static_assert(sizeof(TKV_ENDPOINT_INFO) == sizeof(c_api::_KV_ENDPOINT_INFO));
KV_SAME_FIELD(TKV_ENDPOINT_INFO, c_api::_KV_ENDPOINT_INFO, ENDPOINT_TYPE);
KV_SAME_FIELD(TKV_ENDPOINT_INFO, c_api::_KV_ENDPOINT_INFO, address);
KV_SAME_FIELD(TKV_ENDPOINT_INFO, c_api::_KV_ENDPOINT_INFO, friendly_name);

static_assert(sizeof(TKV_DEVICE_INFO_EXT) == sizeof(c_api::_KV_DEVICE_INFO_EXT));
KV_SAME_FIELD(TKV_DEVICE_INFO_EXT, c_api::_KV_DEVICE_INFO_EXT, address);
KV_SAME_FIELD(TKV_DEVICE_INFO_EXT, c_api::_KV_DEVICE_INFO_EXT, serial);
KV_SAME_FIELD(TKV_DEVICE_INFO_EXT, c_api::_KV_DEVICE_INFO_EXT, firmwareUpdateLock);
KV_SAME_FIELD(TKV_DEVICE_INFO_EXT, c_api::_KV_DEVICE_INFO_EXT, device_Type);
KV_SAME_FIELD(TKV_DEVICE_INFO_EXT, c_api::_KV_DEVICE_INFO_EXT, firmware);
KV_SAME_FIELD(TKV_DEVICE_INFO_EXT, c_api::_KV_DEVICE_INFO_EXT, capabilities);

static_assert(sizeof(TKV_CARD_INFO) == sizeof(c_api::_KV_CARD_INFO));
KV_SAME_FIELD(TKV_CARD_INFO, c_api::_KV_CARD_INFO, cardType);
KV_SAME_FIELD(TKV_CARD_INFO, c_api::_KV_CARD_INFO, cardUid);

static_assert(sizeof(TKV_CARD_MEMORY) == sizeof(c_api::_KV_CARD_MEMORY));
KV_SAME_FIELD(TKV_CARD_MEMORY, c_api::_KV_CARD_MEMORY, profile_block);
KV_SAME_FIELD(TKV_CARD_MEMORY, c_api::_KV_CARD_MEMORY, block_data);

static_assert(sizeof(TKV_CARD_AUTH_PARAMS) == sizeof(c_api::_KV_CARD_AUTH_PARAMS));
KV_SAME_FIELD(TKV_CARD_AUTH_PARAMS, c_api::_KV_CARD_AUTH_PARAMS, asscessFlags);
KV_SAME_FIELD(TKV_CARD_AUTH_PARAMS, c_api::_KV_CARD_AUTH_PARAMS, classicKey);
KV_SAME_FIELD(TKV_CARD_AUTH_PARAMS, c_api::_KV_CARD_AUTH_PARAMS, plusKey);

static_assert(::ET_USBHID == static_cast<int>(c_api::ET_USBHID) &&
              ::ET_SERIAL == static_cast<int>(c_api::ET_SERIAL));
static_assert(::STAGE_COMPLETE_ERROR == static_cast<int>(c_api::STAGE_COMPLETE_ERROR));

static_assert(offsetof(TcardData, CardType) == 28 && offsetof(TcardData, AtsBuf) == 30 &&
              offsetof(TcardData, AtsSize) == 286 && offsetof(TcardData, RasOk) == 290 &&
              offsetof(TcardData, IsGetVersion) == 294 && offsetof(TcardData, GetVersion) == 295);
