#pragma once
// Owning containers shared by the engine and the windows.
#include <QString>
#include <QVariant>
#include <map>
#include <vector>

// An owning vector of pointers. DeleteAll deletes the elements and nulls their slots;
// the caller then erases the slots. The destructor deletes the elements.
template <typename T>
class MVector : public std::vector<T>
{
    static_assert(std::is_pointer_v<T>, "MVector holds pointers");

public:
    MVector() = default;
    MVector(const MVector&) = delete;
    MVector& operator=(const MVector&) = delete;
    MVector(MVector&& o) noexcept : std::vector<T>(std::move(o)) {}
    ~MVector() { DeleteAll(); }

    void DeleteAll()
    {
        for (auto& p : *this) {
            delete p;
            p = nullptr;
        }
    }
    // Deletes the elements and removes the slots.
    void Clear()
    {
        DeleteAll();
        std::vector<T>::clear();
    }
};

// An owning map from a key to pointers of values; DeleteValues deletes them and nulls the slots.
template <typename K, typename V>
class MMap : public std::map<K, V>
{
    static_assert(std::is_pointer_v<V>, "MMap holds pointers");

public:
    MMap() = default;
    MMap(const MMap&) = delete;
    MMap& operator=(const MMap&) = delete;
    ~MMap() { DeleteValues(); }

    void DeleteValues()
    {
        for (auto& kv : *this) {
            delete kv.second;
            kv.second = nullptr;
        }
    }
    void Clear()
    {
        DeleteValues();
        std::map<K, V>::clear();
    }
    // Replaces the value of a key, deleting the former one.
    void Set(const K& key, V value)
    {
        auto it = this->find(key);
        if (it != this->end()) {
            delete it->second;
            it->second = value;
        } else {
            this->emplace(key, value);
        }
    }
    // The value of a key or nullptr.
    V Get(const K& key) const
    {
        auto it = this->find(key);
        return it == this->end() ? nullptr : it->second;
    }
};

// A book lookup record and a bestseller record.
using MRecord = MMap<QString, QVariant*>;
