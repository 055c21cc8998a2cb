#pragma once
// One option of a data sheet (a row of its SystemSet table) and the options collection, keyed
// by code.
#include <QString>
#include <vector>

namespace ds {

struct DataSheetOption {
    QString Code;
    QString Values;
};

// Options in the order they were read; codes are unique and compared without regard to case,
// as the collection keys of the data sheet have always been.
class DataSheetOptions {
  public:
    // Adds an option; a code that is already present raises 457.
    void add(const DataSheetOption& option);
    bool contains(const QString& code) const;
    // The option with that code, or nullptr.
    const DataSheetOption* find(const QString& code) const;
    DataSheetOption* find(const QString& code);
    int Count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }

  private:
    std::vector<DataSheetOption> m_items;
};

}  // namespace ds
