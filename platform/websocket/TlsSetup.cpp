// wincrypt.h defines names that OpenSSL's headers use; included first, OpenSSL undefines them.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#endif

#include "platform/websocket/TlsSetup.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/verify_context.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace asio = boost::asio;
namespace ssl = asio::ssl;

namespace {

// Copies the bytes out, because the memory belongs to the BIO and goes away when the caller frees
// it.
std::string FromBio(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Gives the name in RFC 2253 form, or an empty string when no BIO can be allocated.
std::string NameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    std::string text = FromBio(bio);
    BIO_free(bio);
    return text;
}

// Fills each field on its own: if one encoding fails, that field keeps what it had and the rest
// are still set.
void Describe(X509* cert, TWebSocketClient::TServerCertificate& out) {
    if (BIO* bio = BIO_new(BIO_s_mem())) {
        if (PEM_write_bio_X509(bio, cert) == 1) out.encoded = FromBio(bio);
        BIO_free(bio);
    }
    // Starting from null makes i2d_X509 allocate the buffer, which must then be released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length > 0) {
        out.encodedB.assign(der, der + length);
        OPENSSL_free(der);
    }
    // Both names are internal pointers into the certificate, so they are not freed here.
    out.subject = NameText(X509_get_subject_name(cert));
    out.issuer = NameText(X509_get_issuer_name(cert));
}

// OpenSSL has no default store on Windows: the system's trusted roots are copied in.
void AddSystemRoots(ssl::context& context) {
#ifdef _WIN32
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) return;
    X509_STORE* target = SSL_CTX_get_cert_store(context.native_handle());
    PCCERT_CONTEXT cert = nullptr;
    // Each call frees the context passed in and returns the next, with null at the end. Leaving
    // the loop early would need a CertFreeCertificateContext for the current one.
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        // d2i_X509 advances the pointer it is given, so it gets a local copy and the context's own
        // pointer stays put. A certificate it cannot parse is skipped.
        const unsigned char* der = cert->pbCertEncoded;
        if (X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded))) {
            X509_STORE_add_cert(target, x509);  // a duplicate is refused harmlessly
            // The store takes its own reference when it adds a certificate, so ours is released
            // either way.
            X509_free(x509);
        }
    }
    CertCloseStore(store, 0);
#else
    boost::system::error_code ignored;
    context.set_default_verify_paths(ignored);  // a machine without a store then trusts only the CA file
#endif
}

}  // namespace

std::unique_ptr<ssl::context> MakeClientTlsContext(const std::string& caFile) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    boost::system::error_code error;
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                         error);
    context->set_verify_mode(ssl::verify_peer);
    AddSystemRoots(*context);
    // The file's certificates join the system roots rather than replacing them. An unreadable file
    // stops the set-up instead of leaving a context without the CA that was asked for.
    if (!caFile.empty()) {
        context->load_verify_file(caFile, error);
        if (error) throw Exception("Cannot read the CA file '" + caFile + "': " + error.message());
    }
    return context;
}

void PrepareTlsStream(ssl::stream<TStreamSocket>& stream, const std::string& host, TCertificateCheck& check) {
    SSL* handle = stream.native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(handle);
    boost::system::error_code notNumeric;
    asio::ip::make_address(host, notNumeric);
    int set = 0;
    if (!notNumeric) {
        set = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        set = X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1 &&
              SSL_set_tlsext_host_name(handle, host.c_str()) == 1;
    }
    if (set != 1) throw Exception("Cannot check the certificate of '" + host + "'");

    // Records what OpenSSL decided and never changes it: a failure stays a failure.
    stream.set_verify_callback([&check](bool preverified, ssl::verify_context& context) {
        X509_STORE_CTX* store = context.native_handle();
        if (!check.seen) {
            if (X509* leaf = X509_STORE_CTX_get0_cert(store)) {
                Describe(leaf, check.certificate);
                check.seen = true;
            }
        }
        if (!preverified && check.firstError.empty()) {
            const int error = X509_STORE_CTX_get_error(store);
            check.firstError = std::string(X509_verify_cert_error_string(error)) + " (certificate depth " +
                               IntToStr(X509_STORE_CTX_get_error_depth(store)) + ")";
        }
        return preverified;
    });
}
