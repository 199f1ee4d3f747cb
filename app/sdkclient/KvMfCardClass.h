// MIFARE family, model and security level of a selected card from its SAK, ATQA and answer
// to RATS, and the sector layout the emission works in.
#pragma once

#include <cstdint>

#include "KvReaderApiType.h"

// Sets CardType and SecLevel from Sak, Atqa, AtsBuf and AtsSize. `sl3Test`: the card took
// the single byte 0x78 with status 0x90, which only a Plus card at level 3 does.
void ClassifyMfCard(TcardData& card, bool sl3Test);

struct TMfSector {
    std::uint8_t sector;
    std::uint8_t trailer;
};

// Blocks 0-127 lie in sectors of 4 blocks, from block 128 on in sectors of 16.
TMfSector MfSectorOf(std::uint8_t block);
