#pragma once
// Rows of a list view as a test reads and clicks them, whatever model the view shows.
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QRect>
#include <QString>
#include <QStringList>

inline int rowCount(const QAbstractItemView *view)
{
    return view->model()->rowCount();
}
inline QModelIndex rowIndex(const QAbstractItemView *view, int row)
{
    return view->model()->index(row, 0);
}
inline QString rowText(const QAbstractItemView *view, int row)
{
    return rowIndex(view, row).data().toString();
}
inline bool rowSelected(const QAbstractItemView *view, int row)
{
    return view->selectionModel()->isSelected(rowIndex(view, row));
}
inline QRect rowRect(const QAbstractItemView *view, int row)
{
    return view->visualRect(rowIndex(view, row));
}
// -1 when no row is current.
inline int currentRow(const QAbstractItemView *view)
{
    return view->currentIndex().row();
}
// As the program selects: the row becomes current and selected.
inline void setCurrentRow(QAbstractItemView *view, int row)
{
    view->setCurrentIndex(rowIndex(view, row));
}
inline QStringList rowTexts(const QAbstractItemView *view)
{
    QStringList out;
    for (int i = 0; i < rowCount(view); ++i)
        out << rowText(view, i);
    return out;
}
