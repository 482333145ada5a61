// Makes the signing key of the update server and signs update archives.
//
//   signupdate newkey KEY.pem
//       writes a new Ed25519 private key (mode 0600) and prints the system setting that
//       trusts it: update_signing_key=<base64>
//   signupdate sign KEY.pem SECTION VER ARCHIVE [ADDRESS]
//       prints the reply section that offers ARCHIVE: [SECTION], ver=, file=, signature=
//       (SECTION: Update3 program, Update2 parser library, Update11 data update)
#include "platform/core/Signature.h"
#include "shell/UpdateInstall.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: signupdate newkey KEY.pem\n"
                         "       signupdate sign KEY.pem Update3|Update2|Update11 VER ARCHIVE [ADDRESS]\n");
    return 2;
}

int Fail(const QString& text)
{
    std::fprintf(stderr, "signupdate: %s\n", text.toLocal8Bit().constData());
    return 1;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "newkey") {
        const QByteArray pem = Signature::NewEd25519KeyPem();
        QFile f(args[1]);
        if (pem.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || f.write(pem) != pem.size() || !f.flush())
            return Fail("cannot write " + args[1]);
        std::printf("update_signing_key=%s\n", Signature::PublicKeyBase64(pem).toLatin1().constData());
        return 0;
    }
    if ((args.size() == 5 || args.size() == 6) && args[0] == "sign") {
        QFile keyFile(args[1]);
        if (!keyFile.open(QIODevice::ReadOnly))
            return Fail("cannot read " + args[1]);
        const QString section = args[2];
        using UpdateInstall::Channel;
        using UpdateInstall::SectionOf;
        if (section != SectionOf(Channel::Program) && section != SectionOf(Channel::Parser)
            && section != SectionOf(Channel::Data))
            return Usage();
        bool ok = false;
        const int ver = args[3].toInt(&ok);
        if (!ok || ver <= 0)
            return Fail("not a version number: " + args[3]);
        const QByteArray sha = UpdateInstall::FileSha256(args[4]);
        if (sha.isEmpty())
            return Fail("cannot read " + args[4]);
        const QByteArray sig = Signature::SignEd25519(UpdateInstall::SignedText(section, ver, sha), keyFile.readAll());
        if (sig.isEmpty())
            return Fail("not an Ed25519 private key: " + args[1]);
        const QString address = args.size() == 6 ? args[5] : QFileInfo(args[4]).fileName();
        std::printf("[%s]\r\nver=%d\r\nfile=%s\r\nsignature=%s\r\n", section.toUtf8().constData(), ver,
                    address.toUtf8().constData(), sig.toBase64().constData());
        return 0;
    }
    return Usage();
}
