#pragma once

#include <array>
#include <cstdint>
#include <string>

// The IV of an AES-128 segment without an IV attribute: its media sequence number, big-endian, in 16 bytes.
std::array<std::uint8_t, 16> HlsSequenceIv(std::uint64_t sequence);

// Decrypts an AES-128-CBC segment with PKCS#7 padding (the HLS AES-128 method) with OpenSSL. key holds the 16
// bytes the key link answered. Throws CRecorderFailure when the key is not 16 bytes or the data does not decrypt
// (wrong length or padding, which a wrong key gives too).
std::string DecryptHlsAes128(const std::string& encrypted, const std::string& key,
                             const std::array<std::uint8_t, 16>& iv);
