// The data manager: at most one dataset per type, in creation order.
#pragma once

#include "patrolcore/IPTRLContext.h"

#include <vector>

class PATROL_EXPORT KoDataManage : public IDataManager
{
    Q_OBJECT
public:
    KoDataManage() = default;
    ~KoDataManage() override;

    // Creates the dataset of type 0, 1 or 2 unless one exists (false then);
    // other types create nothing and give true.
    bool CreateDataset(int type) override;
    IDataset* GetDataset(int type) override;
    // Takes the dataset unless one of its type is held (false; the caller keeps it).
    bool AddDataset(IDataset* dataset) override;
    void DestroyDatasets() override;

private:
    std::vector<IDataset*> datasets;
};
