/*
 * Hashes bytes through OpenSSL's EVP interface and gives the result as lower-case hex or, for
 * SHA-256, also as raw bytes. Md5 and Sha256 forward to a State built on the shared DigestContext.
 * Bytes go in through any number of updates, then a single call reads the result and ends the
 * computation. The free functions at the end do this for one buffer.
 */
#include <algorithm>
#include <cassert>

#include <openssl/evp.h>

#include <kesmo/project/storage/digest.hpp>

namespace kesmo::project {
namespace {

// One EVP context per digest object.
struct DigestContext {
    EVP_MD_CTX* context = EVP_MD_CTX_new();

    explicit DigestContext(const EVP_MD* kind) {
        // Allocation failure aside, initialising these digests cannot fail.
        [[maybe_unused]] int ok = context ? EVP_DigestInit_ex(context, kind, nullptr) : 0;
        assert(ok == 1);
    }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
    ~DigestContext() { EVP_MD_CTX_free(context); }

    void update(std::string_view bytes) const {
        EVP_DigestUpdate(context, bytes.data(), bytes.size());
    }

    // Writes the digest's bytes into `out` (EVP_MAX_MD_SIZE of room) and
    // gives their number.
    unsigned int finish(unsigned char* out) const {
        unsigned int size = 0;
        // This ends the computation: the context takes no more bytes and gives no second result
        // until it is initialised again, which nothing here does.
        EVP_DigestFinal_ex(context, out, &size);
        return size;
    }

    [[nodiscard]] std::string hex_digest() const {
        unsigned char digest[EVP_MAX_MD_SIZE];
        const unsigned int size = finish(digest);
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve(size * 2);
        for (unsigned int i = 0; i < size; ++i) {
            // High half first, so byte 0x0a becomes "0a": leading zeros stay, and MD5's 16 bytes
            // give 32 characters.
            text.push_back(digits[digest[i] >> 4]);
            text.push_back(digits[digest[i] & 0xf]);
        }
        return text;
    }
};

} // namespace

struct Md5::State : DigestContext {
    State() : DigestContext(EVP_md5()) {}
};

Md5::Md5() : m_state(std::make_unique<State>()) {}
// Defaulted here, where State is complete. A moved-from object has no State left, so it must not
// be updated or read.
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;
Md5::~Md5() = default;

void Md5::update(std::string_view bytes) {
    m_state->update(bytes);
}

std::string Md5::hex_digest() {
    return m_state->hex_digest();
}

struct Sha256::State : DigestContext {
    State() : DigestContext(EVP_sha256()) {}
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    m_state->update(bytes);
}

std::string Sha256::hex_digest() {
    return m_state->hex_digest();
}

Sha256Digest Sha256::digest() {
    // finish asks for EVP_MAX_MD_SIZE of room, more than the 32 bytes kept, hence the local
    // buffer.
    unsigned char bytes[EVP_MAX_MD_SIZE];
    [[maybe_unused]] const unsigned int size = m_state->finish(bytes);
    assert(size == 32);
    Sha256Digest out;
    std::copy_n(bytes, out.size(), out.begin());
    return out;
}

std::string md5_hex(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes);
    return md5.hex_digest();
}

std::string sha1_hex(std::string_view bytes) {
    DigestContext context(EVP_sha1());
    context.update(bytes);
    return context.hex_digest();
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes);
    return sha.hex_digest();
}

Sha256Digest sha256_digest(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes);
    return sha.digest();
}

} // namespace kesmo::project
