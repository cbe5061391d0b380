/*
 * Turns one encrypted segment, held whole in memory, into its plain bytes, and builds the IV for a
 * segment that brings none. The length checks come first, then OpenSSL's init, update and final
 * steps, which must run in that order on one context. A failed check or step throws, so a caller
 * never gets part of a segment.
 */
#include "recorder/HlsDecrypt.h"

#include "net/RecorderFailure.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kBlockBytes = 16;

} // namespace

std::array<std::uint8_t, 16> HlsSequenceIv(std::uint64_t sequence) {
    std::array<std::uint8_t, 16> iv{};
    for (std::size_t i = 0; i < 8; ++i) {
        // The lowest byte goes last: sequence 258 (0x102) gives iv[15] = 2 and iv[14] = 1, and the
        // first eight bytes stay zero.
        iv[15 - i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    }
    return iv;
}

std::string DecryptHlsAes128(const std::string& encrypted, const std::string& key,
                             const std::array<std::uint8_t, 16>& iv) {
    // OpenSSL takes the key as a bare pointer and reads 16 bytes from it, so a shorter one would
    // be read past its end.
    if (key.size() != kKeyBytes) {
        throw CRecorderFailure("the AES-128 key is " + std::to_string(key.size()) + " bytes long instead of 16");
    }
    if (encrypted.empty() || encrypted.size() % kBlockBytes != 0) {
        throw CRecorderFailure("an AES-128 segment of " + std::to_string(encrypted.size()) +
                               " bytes is not whole blocks");
    }
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                                       reinterpret_cast<const unsigned char*>(key.data()), iv.data()) != 1) {
        throw CRecorderFailure("cannot set up AES-128 decryption");
    }
    // The plain text is never longer than the input. Of 32 encrypted bytes, the update writes 16
    // and holds the last block back; the final step checks its padding and adds 0 to 15 more.
    std::string plain(encrypted.size(), '\0');
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                          reinterpret_cast<const unsigned char*>(encrypted.data()),
                          static_cast<int>(encrypted.size())) != 1) {
        throw CRecorderFailure("AES-128 decryption failed");
    }
    int last = 0;
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last) != 1) {
        throw CRecorderFailure("an AES-128 segment does not decrypt with its key (bad padding)");
    }
    plain.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return plain;
}
