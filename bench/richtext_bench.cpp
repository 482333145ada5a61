// Marking the links of a long paragraph (a licence or update history of one huge line): the
// cost per character at 64 KB and at 512 KB. Goal: the ratio stays near 1 (linear).
#include "BenchSupport.h"
#include "platform/ui/RichTextView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto measure = [](int bytes) {
        // One run of mail-name characters without an '@': each start position used to scan the
        // rest of the run.
        QString text;
        while (text.size() < bytes)
            text += QStringLiteral("abcdefghij.klmnop-");
        RichTextView view;
        QElapsedTimer t;
        t.start();
        view.LoadPlainText(text);
        return double(t.nsecsElapsed()) / double(text.size());
    };
    const double small = measure(64 * 1024);
    const double large = measure(512 * 1024);
    std::printf("links of one long paragraph\n");
    std::printf("  64 KB    %8.1f ns per character (baseline)\n", small);
    BenchSupport::Goal("  512 KB, per character", large, "ns", small, "64 KB, per character", 2.0);
    return 0;
}
