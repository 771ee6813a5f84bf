/*
 * Holds the rows of a file table and serves them to Qt views. The views read through data, flags
 * and headerData, and a click on a tick box comes back through setData, which ends in the same
 * set_ticked the program can call. Each change to entries_ is wrapped in or followed by the model
 * signal that keeps views in step, so entries_ must not be changed without one.
 */
#include "ui/file_list_model.h"

#include "ui/ui_text.h"

#include <algorithm>

namespace kelvane {

namespace {

constexpr int column_count = 4;

const std::string& column_text(const t_list_row& row, int column)
{
    switch (column) {
    case 0: return row.name;
    case 1: return row.size;
    case 2: return row.date;
    default: return row.attributes;
    }
}

Qt::Alignment column_alignment(int column) { return (column == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter; }

}  // namespace

// A valid parent is a cell, and cells have no children in a flat table.
int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : column_count; }

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const t_entry& entry = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(column_text(entry.row, index.column()));
    case Qt::TextAlignmentRole: return QVariant::fromValue(column_alignment(index.column()));
    case Qt::CheckStateRole:
        // Only the first column returns a state; an empty value elsewhere keeps views from drawing
        // a tick box there.
        if (index.column() == 0)
            return entry.ticked ? Qt::Checked : Qt::Unchecked;
        return {};
    default: return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An invalid index has column -1, so it is refused here too.
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= count())
        return false;
    set_ticked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= column_count)
        return {};
    static const char* const titles[column_count] = {for_catalog("File name"), for_catalog("Size"),
                                                     for_catalog("Modified"), for_catalog("Attr.")};
    if (role == Qt::DisplayRole)
        return ui_text(titles[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column_alignment(section));
    return {};
}

void FileListModel::clear()
{
    // A reset makes views drop their selection and current row along with the old rows.
    beginResetModel();
    entries_.clear();
    endResetModel();
}

std::size_t FileListModel::insert_rows(std::size_t position, const std::vector<t_list_row>& rows)
{
    // Without rows the range announced below would end before it starts, which Qt does not allow.
    if (rows.empty())
        return 0;
    position = std::min(position, entries_.size());
    const int first = static_cast<int>(position);
    // The last row is inclusive: 3 rows at position 5 are announced as 5 to 7.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    // Gathered first so that one insert shifts the rows behind the position only once.
    std::vector<t_entry> added;
    added.reserve(rows.size());
    for (const t_list_row& row : rows)
        added.push_back({row, false});
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position), std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
    endInsertRows();
    return rows.size();
}

std::int32_t FileListModel::count() const { return static_cast<std::int32_t>(entries_.size()); }

// On false, name and ticked keep what the caller had in them.
bool FileListModel::item(std::int32_t row, std::string& name, bool& ticked) const
{
    if (row < 0 || row >= count())
        return false;
    const t_entry& entry = entries_[static_cast<std::size_t>(row)];
    name = entry.row.name;
    ticked = entry.ticked;
    return true;
}

void FileListModel::set_ticked(std::int32_t row, bool ticked)
{
    if (row < 0 || row >= count())
        return;
    entries_[static_cast<std::size_t>(row)].ticked = ticked;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void FileListModel::set_all_ticked(bool ticked)
{
    // An empty list has no first or last cell to name in the signal.
    if (entries_.empty())
        return;
    for (t_entry& entry : entries_)
        entry.ticked = ticked;
    // One signal spans the tick column from first row to last, in place of one per row.
    emit dataChanged(index(0, 0), index(count() - 1, 0), {Qt::CheckStateRole});
}

}  // namespace kelvane
