/*
 * Makes P-256 keys and X.509 certificates with OpenSSL and writes them as PEM files. The
 * constructor creates both keys, signs the authority's certificate with its own key and stores it
 * in two forms; ok_ turns true only after all of that succeeds, and sign gives null until then.
 * Authority and server certificates alike go through makeCert, with serial_ advancing for each
 * server certificate.
 */
#include "support/test_authority.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>

namespace quorvan::testing {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key newKey() { return Key(EVP_EC_gen("P-256")); }

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Gives the extension parser the issuer and subject, for values that are derived from either
  // certificate.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  // X509_add_ext stores a copy, so ext is freed here whether or not it was added.
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

// A certificate for key, named cn, valid from `from` to `to` seconds from now, signed by
// issuerKey as issuer (by key itself when issuer is null). An authority's certificate may sign
// others; any other names altName.
Certificate makeCert(EVP_PKEY* key, const char* cn, long serial, long from, long to, X509* issuer,
                     EVP_PKEY* issuerKey, bool authority, const char* altName) {
  Certificate cert(X509_new());
  if (!cert) return nullptr;
  X509* c = cert.get();
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), from);
  X509_gmtime_adj(X509_getm_notAfter(c), to);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // The name is copied, so the subject must be complete by now for a self-signed certificate to
  // carry it as issuer too.
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : c;
  bool ok = authority ? addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE") &&
                            addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign")
                      : addExtension(c, signer, NID_basic_constraints, "CA:FALSE") &&
                            addExtension(c, signer, NID_subject_alt_name, altName);
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (!ok || X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

template <class Write>
bool writeFile(const std::string& path, Write write) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = write(f) == 1;
  // fclose stands first so the file is closed even after a failed write. Its result counts as
  // well, since buffered data may only fail to reach the disk at this point.
  return std::fclose(f) == 0 && ok;
}

bool writeCert(const std::string& path, X509* cert) {
  return writeFile(path, [&](FILE* f) { return PEM_write_X509(f, cert); });
}

}  // namespace

struct TestAuthority::Keys {
  Key caKey, serverKey;
  Certificate ca;
};

TestAuthority::TestAuthority(const std::string& dir) : dir_(dir), keys_(std::make_unique<Keys>()) {
  keys_->caKey = newKey();
  keys_->serverKey = newKey();
  // An early return leaves ok_ false, which callers see through ok() and as a null certificate
  // from sign.
  if (!keys_->caKey || !keys_->serverKey) return;
  keys_->ca = makeCert(keys_->caKey.get(), "quorvan test authority", serial_, -CertFields::kDay, 30 * CertFields::kDay,
                       nullptr, nullptr, true, nullptr);
  if (!keys_->ca) return;
  std::error_code ec;
  std::filesystem::create_directory(caDir(), ec);
  char hashName[32];
  // OpenSSL finds an authority in a directory by file name: the subject's hash in eight hex
  // digits, then a counter from 0. A hash of 0x1a2b3c gives "/001a2b3c.0".
  std::snprintf(hashName, sizeof hashName, "/%08lx.0",
                X509_NAME_hash_ex(X509_get_subject_name(keys_->ca.get()), nullptr, nullptr, nullptr));
  ok_ = !ec && writeCert(caFile(), keys_->ca.get()) && writeCert(caDir() + hashName, keys_->ca.get());
}

TestAuthority::~TestAuthority() = default;

EVP_PKEY* TestAuthority::serverKey() const { return keys_->serverKey.get(); }

Certificate TestAuthority::sign(const CertFields& fields) {
  if (!ok_) return nullptr;
  // With both null, makeCert signs with the server key and uses the subject as issuer.
  X509* issuer = fields.selfSigned ? nullptr : keys_->ca.get();
  EVP_PKEY* issuerKey = fields.selfSigned ? nullptr : keys_->caKey.get();
  return makeCert(serverKey(), fields.name, ++serial_, fields.from, fields.to, issuer, issuerKey, false, fields.altName);
}

TestAuthority::ServerFiles TestAuthority::writeServer(const CertFields& fields) {
  // The names are fixed, so a second call overwrites the first pair in the same directory.
  ServerFiles files{dir_ + "/server.pem", dir_ + "/server-key.pem"};
  const Certificate cert = sign(fields);
  if (!cert || !writeCert(files.certFile, cert.get()) ||
      !writeFile(files.keyFile, [&](FILE* f) {
        // No cipher and no passphrase: the key is written unencrypted, so a server can load it
        // without a prompt.
        return PEM_write_PrivateKey(f, serverKey(), nullptr, nullptr, 0, nullptr, nullptr);
      }))
    return {};
  return files;
}

}  // namespace quorvan::testing
