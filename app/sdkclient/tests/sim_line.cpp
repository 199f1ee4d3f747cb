#include "sim_line.h"

#include "KvReaderApiBase.h"

void TKvReaderBaseTestAccess::SetLastError(TKvReaderBase& facade, std::uint32_t code) {
    facade.FlastError = code;
}
