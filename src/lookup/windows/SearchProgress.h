#pragma once
// The progress bar of the windows that show a lookup's results (the add-book results and the
// price comparison): a marquee while the worker runs, then what was shown of how many.
#include <QString>

class MParserDll;
class QProgressBar;

namespace SearchProgress {

void SetMarquee(QProgressBar* bar, bool on);

struct Summary
{
    QString text;          // "Поиск завершен! Показано R из T описаний"
    bool showMore = false; // "Показать еще..." is offered
};
// After a run that left `shown` rows: a store that announced more than it gave offers more while
// it still finds books; a connected run that found nothing further counts only what it showed.
Summary AfterSearch(int shown, const MParserDll& dll);

}
