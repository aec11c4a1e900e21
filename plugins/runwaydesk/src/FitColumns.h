// Table columns as wide as their captions and values, kept so whenever the
// rows are read again or rows are added; what does not fit the view is
// reached with its horizontal scroll bar.
#pragma once

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

inline void fitColumnsToContents(QTableView* view)
{
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->horizontalHeader()->setStretchLastSection(false);
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    auto fit = [view] { view->resizeColumnsToContents(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fit);
    fit();
}
