/*
 * Computes MD5 digests as lower-case hex text through OpenSSL's EVP interface. Bytes are fed with
 * `update` in one or more pieces, then `hex_digest` closes the run and formats the result;
 * `md5_hex` does both for one buffer.
 */
#include <cassert>

#include <openssl/evp.h>

#include <kesmo/project/files/digest.hpp>

namespace kesmo::project {

struct Md5::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Md5::Md5() : m_state(std::make_unique<State>()) {
    // Allocation failure aside, MD5 initialisation cannot fail.
    [[maybe_unused]] int ok =
        m_state->context ? EVP_DigestInit_ex(m_state->context, EVP_md5(), nullptr) : 0;
    assert(ok == 1);
}

Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;
Md5::~Md5() = default;

void Md5::update(std::string_view bytes) {
    EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size());
}

// The final step ends the context's run and only the constructor starts one, so an object gives
// one digest and takes no bytes after it.
std::string Md5::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_state->context, digest, &size);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0x3f gives `3`, then `f`.
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 0xf]);
    }
    return text;
}

std::string md5_hex(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes);
    return md5.hex_digest();
}

} // namespace kesmo::project
