#pragma once
// The reader card: the book card editor bound to the readers table, with no required field and
// no history row.
#include "catalogue/Unit_frmAddNewBook.h"

#include <QPoint>

class TfrmAddNewReader : public TfrmAddNewBook
{
    Q_OBJECT
public:
    explicit TfrmAddNewReader(QWidget* owner = nullptr);
    ~TfrmAddNewReader() override;

    void FormCreate() override;
    // The rows of a new reader: the next id and "Читатель #" + id.
    void PrepareNewCard();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool CheckRequiredFields() override { return true; }
    void FillNewRecord(const SCardOpening&) override { PrepareNewCard(); }

private:
    // Where the card was when it closed: it opens there again.
    QPoint m_lastPos;
    bool m_bShownBefore = false;
};

