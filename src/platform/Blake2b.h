#pragma once
// BLAKE2b-256 (libsodium's generic hash) of a stream of bytes: the digest a copy is read back
// and compared by. A cryptographic digest at several times the speed of Qt's SHA-256, which took
// longer than compressing a large sheet.
#include <sodium.h>

#include <QByteArray>
#include <QByteArrayView>

namespace ds {

class Blake2b {
  public:
    static constexpr size_t kBytes = 32;

    Blake2b() { crypto_generichash_init(&m_state, nullptr, 0, kBytes); }
    void addData(QByteArrayView data) {
        crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<unsigned long long>(data.size()));
    }
    // The digest of everything added; the object is spent afterwards.
    QByteArray result() {
        QByteArray out(kBytes, Qt::Uninitialized);
        crypto_generichash_final(&m_state, reinterpret_cast<unsigned char*>(out.data()), kBytes);
        return out;
    }

  private:
    crypto_generichash_state m_state;
};

}  // namespace ds
