// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectionsettings.h"

#include "common/fileaccess.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSslCipher>
#include <QStringList>

#include <optional>

namespace varnok {

namespace {

// Why `readRegularFile` refused a file, in the words of the status label.
QString unreadableReason(const QString &path)
{
    if (!usableFileName(path))
        return QStringLiteral("ungültiger Name");
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("nicht gefunden");
    if (info.isDir())
        return QStringLiteral("ein Ordner");
    if (!info.isFile())
        return QStringLiteral("keine gewöhnliche Datei");
    if (info.size() > kMaxCertificateFileSize)
        return QStringLiteral("zu groß");
    return QStringLiteral("kein Lesezugriff");
}

QString problemText(QStringView what, const QString &path, QStringView why)
{
    return what.toString() + QStringLiteral(" nicht lesbar: ") + path + QStringLiteral(" (") + why.toString() + u')';
}

// The file's bytes, or the reason it cannot be read.
std::optional<QByteArray> readFile(const QString &path, QString &why)
{
    QByteArray bytes;
    if (!readRegularFile(path, kMaxCertificateFileSize, bytes)) {
        why = unreadableReason(path);
        return std::nullopt;
    }
    return bytes;
}

QList<QSslCertificate> pemCertificates(const QByteArray &bytes)
{
    if (!bytes.contains("-----BEGIN"))
        return {};
    return QSslCertificate::fromData(bytes, QSsl::Pem);
}

void addNew(QList<QSslCertificate> &to, const QList<QSslCertificate> &certificates)
{
    for (const QSslCertificate &c : certificates)
        if (!c.isNull() && !to.contains(c))
            to << c;
}

// The first PEM block of a private key in `bytes` ("RSA PRIVATE KEY", "EC
// PRIVATE KEY", "PRIVATE KEY", "ENCRYPTED PRIVATE KEY" …), BEGIN to END
// line; empty when there is none. A file may hold certificates beside it.
QByteArray privateKeyBlock(const QByteArray &bytes)
{
    qsizetype from = 0;
    while ((from = bytes.indexOf("-----BEGIN ", from)) >= 0) {
        const qsizetype labelEnd = bytes.indexOf("-----", from + 11);
        if (labelEnd < 0)
            return {};
        const QByteArray label = bytes.mid(from + 11, labelEnd - (from + 11));
        if (label.endsWith("PRIVATE KEY")) {
            const QByteArray endLine = "-----END " + label + "-----";
            const qsizetype end = bytes.indexOf(endLine, labelEnd);
            if (end < 0)
                return {};
            return bytes.mid(from, end + endLine.size() - from) + '\n';
        }
        from = labelEnd;
    }
    return {};
}

bool encryptedBlock(const QByteArray &block)
{
    return block.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----") || block.contains("Proc-Type: 4,ENCRYPTED");
}

// The key of a PEM block, whatever its algorithm; null when none reads it.
QSslKey readPrivateKey(const QByteArray &block, const QByteArray &passPhrase)
{
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(block, algorithm, QSsl::Pem, QSsl::PrivateKey, passPhrase);
        if (!key.isNull())
            return key;
    }
    return {};
}

// ---- a minimal DER reader, only to find a private key's public part ----

struct Tlv
{
    quint8 tag = 0;
    QByteArrayView whole;   // tag, length and content
    QByteArrayView content;
};

// Reads one element from the front of `in` and removes it; false on a
// malformed or truncated element.
bool takeTlv(QByteArrayView &in, Tlv &out)
{
    if (in.size() < 2)
        return false;
    const quint8 tag = quint8(in[0]);
    qsizetype length = quint8(in[1]);
    qsizetype header = 2;
    if (length & 0x80) {
        const int count = length & 0x7F;
        if (count < 1 || count > 4 || in.size() < 2 + count)
            return false;
        length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | quint8(in[2 + i]);
        header += count;
    }
    if (length > in.size() - header)
        return false;
    out.tag = tag;
    out.whole = in.first(header + length);
    out.content = in.sliced(header, length);
    in = in.sliced(header + length);
    return true;
}

QList<Tlv> children(QByteArrayView content)
{
    QList<Tlv> out;
    Tlv t;
    while (!content.isEmpty() && takeTlv(content, t))
        out << t;
    return out;
}

constexpr quint8 kInteger = 0x02;
constexpr quint8 kBitString = 0x03;
constexpr quint8 kOctetString = 0x04;
constexpr quint8 kSequence = 0x30;
constexpr quint8 kContext1 = 0xA1;

// The bytes of a private key's encoding that its certificate's public key
// encoding holds as well: RSA's modulus and exponent, EC's public point.
// Empty when the encoding is none of these.
QByteArrayView publicPart(QByteArrayView der, int depth = 0)
{
    Tlv top;
    if (depth > 2 || !takeTlv(der, top) || top.tag != kSequence)
        return {};
    const QList<Tlv> k = children(top.content);
    if (k.size() < 3 || k[0].tag != kInteger)
        return {};
    if (k[1].tag == kSequence && k[2].tag == kOctetString) // PKCS#8 around the key
        return publicPart(k[2].content, depth + 1);
    if (k[1].tag == kInteger && k[2].tag == kInteger) // RSA: version, modulus, exponent
        return QByteArrayView(k[1].whole.data(), k[2].whole.data() + k[2].whole.size() - k[1].whole.data());
    if (k[1].tag == kOctetString) { // EC: version, secret, [0] curve, [1] point
        for (const Tlv &t : k) {
            if (t.tag != kContext1)
                continue;
            Tlv point;
            QByteArrayView inner = t.content;
            if (takeTlv(inner, point) && point.tag == kBitString)
                return point.whole;
        }
    }
    return {};
}

// Every attribute of the name in the certificate's own order.
QString distinguishedName(const QSslCertificate &cert, bool issuer)
{
    QStringList parts;
    const QList<QByteArray> attributes = issuer ? cert.issuerInfoAttributes() : cert.subjectInfoAttributes();
    for (const QByteArray &attribute : attributes) {
        const QStringList values = issuer ? cert.issuerInfo(attribute) : cert.subjectInfo(attribute);
        for (const QString &v : values)
            parts << QString::fromLatin1(attribute) + u'=' + v;
    }
    return parts.join(QStringLiteral(", "));
}

QString protocolName(QSsl::SslProtocol protocol)
{
    switch (protocol) {
    case QSsl::TlsV1_2:
        return QStringLiteral("TLSv1.2");
    case QSsl::TlsV1_3:
        return QStringLiteral("TLSv1.3");
    case QSsl::DtlsV1_2:
        return QStringLiteral("DTLSv1.2");
    default:
        return QStringLiteral("unbekannt");
    }
}

ClientIdentity failedIdentity(const QString &problem)
{
    ClientIdentity out;
    out.problem = problem;
    return out;
}

} // namespace

LoadedCertificates loadCaFile(const QString &path)
{
    LoadedCertificates out;
    QString why;
    const std::optional<QByteArray> bytes = readFile(path, why);
    if (bytes)
        addNew(out.certificates, pemCertificates(*bytes));
    if (bytes && out.certificates.isEmpty())
        why = QStringLiteral("kein Zertifikat darin");
    if (!why.isEmpty())
        out.problem = problemText(u"CA-Datei", path, why);
    return out;
}

LoadedCertificates loadTrustFromEnvironmentValues(const QString &certFile, const QString &certDir)
{
    LoadedCertificates out;
    if (!certFile.isEmpty()) {
        QString why;
        const std::optional<QByteArray> bytes = readFile(certFile, why);
        const QList<QSslCertificate> found = bytes ? pemCertificates(*bytes) : QList<QSslCertificate>{};
        if (bytes && found.isEmpty())
            why = QStringLiteral("kein Zertifikat darin");
        if (!why.isEmpty()) {
            out.problem = problemText(u"SSL_CERT_FILE", certFile, why);
            return out;
        }
        addNew(out.certificates, found);
    }
    for (const QString &folder : certDir.split(u':', Qt::SkipEmptyParts)) {
        const QDir dir(folder);
        if (!QFileInfo(folder).isDir()) {
            out.problem = problemText(u"SSL_CERT_DIR", folder, u"kein Ordner");
            out.certificates.clear();
            return out;
        }
        const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &name : names) {
            QByteArray bytes;
            if (readRegularFile(dir.filePath(name), kMaxCertificateFileSize, bytes))
                addNew(out.certificates, pemCertificates(bytes));
        }
    }
    return out;
}

LoadedCertificates loadTrustFromEnvironment()
{
    return loadTrustFromEnvironmentValues(qEnvironmentVariable("SSL_CERT_FILE"),
                                          qEnvironmentVariable("SSL_CERT_DIR"));
}

bool keyMatchesCertificate(const QSslKey &key, const QSslCertificate &certificate)
{
    const QByteArray privateDer = key.toDer();
    const QByteArrayView part = publicPart(privateDer);
    if (part.isEmpty())
        return true;
    return certificate.publicKey().toDer().contains(part);
}

ClientIdentity loadClientIdentity(const QString &certificatePath, const QString &keyPath,
                                  const QString &passPhrase)
{
    ClientIdentity out;
    if (certificatePath.isEmpty()) {
        if (!keyPath.isEmpty())
            return failedIdentity(QStringLiteral("Client-Zertifikat fehlt zum Schlüssel ") + keyPath);
        return out;
    }
    const QByteArray phrase = passPhrase.toUtf8();
    QString why;
    const std::optional<QByteArray> certBytes = readFile(certificatePath, why);
    if (!certBytes) {
        out.problem = problemText(u"Client-Zertifikat", certificatePath, why);
        return out;
    }
    QList<QSslCertificate> certs = pemCertificates(*certBytes);
    if (certs.isEmpty()) {
        const QSslCertificate der(*certBytes, QSsl::Der);
        if (!der.isNull())
            certs << der;
    }
    if (certs.isEmpty()) {
        // Neither PEM nor a DER certificate: a PKCS#12 file with
        // certificate, chain and key.
        QByteArray copy = *certBytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QSslKey key;
        QSslCertificate cert;
        QList<QSslCertificate> chain;
        if (!QSslCertificate::importPkcs12(&buffer, &key, &cert, &chain, phrase) || cert.isNull()) {
            // Both PKCS#12 and DER start with a SEQUENCE.
            const bool der = certBytes->startsWith('\x30');
            out.problem = problemText(u"Client-Zertifikat", certificatePath,
                                      !der                ? u"weder PEM noch PKCS#12"
                                          : phrase.isEmpty() ? u"PKCS#12: Passwort fehlt"
                                                             : u"PKCS#12: Passwort falsch");
            return out;
        }
        out.certificate = cert;
        out.chain = chain;
        // A key named beside a PKCS#12 file takes the place of the one inside.
        if (keyPath.isEmpty())
            out.key = key;
    } else {
        out.certificate = certs.takeFirst();
        out.chain = certs;
    }

    if (out.key.isNull()) {
        QByteArray keyBytes;
        QString keyFile = certificatePath;
        if (keyPath.isEmpty()) {
            keyBytes = *certBytes;
        } else {
            keyFile = keyPath;
            const std::optional<QByteArray> read = readFile(keyPath, why);
            if (!read) {
                return failedIdentity(problemText(u"Schlüssel", keyPath, why));
            }
            keyBytes = *read;
        }
        const QByteArray block = privateKeyBlock(keyBytes);
        if (block.isEmpty()) {
            const QString problem = keyPath.isEmpty()
                ? QStringLiteral("Schlüssel zum Client-Zertifikat fehlt (Schluessel angeben)")
                : problemText(u"Schlüssel", keyFile, u"kein privater Schlüssel darin");
            return failedIdentity(problem);
        }
        // An encrypted key is never handed over without a pass phrase: the
        // library would ask for one on the terminal.
        const bool encrypted = encryptedBlock(block);
        if (encrypted && phrase.isEmpty()) {
            return failedIdentity(problemText(u"Schlüssel", keyFile, u"Passwort fehlt"));
        }
        out.key = readPrivateKey(block, phrase);
        if (out.key.isNull()) {
            return failedIdentity(problemText(u"Schlüssel", keyFile,
                                              encrypted ? u"Passwort falsch" : u"Format unbekannt"));
        }
    }
    if (!keyMatchesCertificate(out.key, out.certificate))
        return failedIdentity(QStringLiteral("Schlüssel passt nicht zum Client-Zertifikat"));
    return out;
}

QStringList tlsDetailLines(const QSslConfiguration &session, bool encrypted)
{
    QStringList lines;
    if (encrypted) {
        const QByteArray alpn = session.nextNegotiatedProtocol();
        lines << QStringLiteral("Version ") + protocolName(session.sessionProtocol())
              << QStringLiteral("Cipher ") + session.sessionCipher().name()
              << QStringLiteral("ALPN ") + (alpn.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(alpn));
    }
    for (const QSslCertificate &c : session.peerCertificateChain())
        lines << QStringLiteral("Zertifikat ") + distinguishedName(c, false) + QStringLiteral("; Aussteller ")
                     + distinguishedName(c, true) + QStringLiteral("; gültig bis ")
                     + c.expiryDate().toUTC().toString(Qt::ISODate);
    return lines;
}

QString tlsDetailsText(const QSslConfiguration &session, bool encrypted)
{
    return tlsDetailLines(session, encrypted).join(QStringLiteral("\r\n"));
}

ConnectionPlan planConnection(const ServerTarget &target, const VerbindungTexts &texts,
                              const QList<QSslCertificate> &trustReplacement)
{
    ConnectionPlan plan;
    plan.peerName = target.connectHost.toString();
    plan.connectTo = texts.adresse.isEmpty() ? plan.peerName : connectHostOf(texts.adresse).toString();
    const QString ip = texts.ip.trimmed();
    if (ip == u"4")
        plan.family = QAbstractSocket::IPv4Protocol;
    else if (ip == u"6")
        plan.family = QAbstractSocket::IPv6Protocol;
    else if (!ip.isEmpty()) {
        plan.problem = QStringLiteral("Ungültige IP-Version: ") + texts.ip + QStringLiteral(" (4, 6 oder leer)");
        return plan;
    }
    if (target.transport == Transport::Plain)
        return plan;

    if (target.transport == Transport::Tls) {
        LoadedCertificates added = loadTrustFromEnvironment();
        if (!added.problem.isEmpty()) {
            plan.problem = added.problem;
            return plan;
        }
        if (!texts.ca.isEmpty()) {
            const LoadedCertificates own = loadCaFile(texts.ca);
            if (!own.problem.isEmpty()) {
                plan.problem = own.problem;
                return plan;
            }
            addNew(added.certificates, own.certificates);
        }
        if (!added.certificates.isEmpty()) {
            // Setting a trusted set replaces the system's store, so the
            // store comes first in it.
            plan.caCertificates =
                trustReplacement.isEmpty() ? QSslConfiguration::systemCaCertificates() : trustReplacement;
            addNew(plan.caCertificates, added.certificates);
        } else {
            plan.caCertificates = trustReplacement;
        }
    }
    plan.identity = loadClientIdentity(texts.zertifikat, texts.schluessel, texts.passwort);
    plan.problem = plan.identity->problem;
    return plan;
}

QString familyProblem(QAbstractSocket::NetworkLayerProtocol family, const QString &name, bool foundAny)
{
    if (!foundAny)
        return QStringLiteral("Server nicht gefunden");
    return (family == QAbstractSocket::IPv6Protocol ? QStringLiteral("Keine IPv6-Adresse für ")
                                                    : QStringLiteral("Keine IPv4-Adresse für "))
        + name;
}

} // namespace varnok
