#pragma once
// The other windows a lookup window opens or asks, handed by their owner when it makes the
// window. Each getter makes its window on first use; an empty getter means there is none.
#include <functional>

class TfrmAddBookMaster;
class TfrmAddBookSearchResult;
class TfrmAddNewBook;
class TfrmAutoSearchBooksInWeb_ByName2;
class TfrmEditBookSearchResult;

struct LookupWindows
{
    std::function<TfrmAddNewBook*()> bookCard;
    std::function<TfrmAddBookMaster*()> wizard;
    std::function<TfrmEditBookSearchResult*()> editResult;
    std::function<TfrmAutoSearchBooksInWeb_ByName2*()> batchStep;

    template <class W>
    static W* Get(const std::function<W*()>& get)
    {
        return get ? get() : nullptr;
    }
};
