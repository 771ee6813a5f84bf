// The input file list's rows: four text columns and a tick per row. Rows go
// in and change in bulk, so a folder of thousands of files costs one model
// reset, not one repaint per row.
#pragma once

#include "window/window_ui.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

class FileListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void clear();
    // Inserts unticked rows at the position (clamped to the end).
    std::size_t insert_rows(std::size_t position, const std::vector<t_list_row>& rows);
    std::int32_t count() const;
    // False when the row does not exist.
    bool item(std::int32_t row, std::string& name, bool& ticked) const;
    void set_ticked(std::int32_t row, bool ticked);
    void set_all_ticked(bool ticked);

private:
    struct t_entry {
        t_list_row row;
        bool ticked = false;
    };
    std::vector<t_entry> entries_;
};

}  // namespace kelvane
