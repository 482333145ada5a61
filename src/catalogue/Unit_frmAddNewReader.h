#pragma once
// The reader card: the book card editor bound to the readers table, with no required field and
// no history row.
#include "Unit_frmAddNewBook.h"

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
    bool CheckRequiredFields() override { return true; }
    void FillNewRecord(const SCardOpening&) override { PrepareNewCard(); }
};

