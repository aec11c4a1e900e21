// "372 F_JKMANALYSIS" 净空分析: the clearance analysis of a loaded point
// cloud against the clearance model (the run itself is GizmoCore's
// extractOverLimitPoints and clusterObstacles).
#pragma once

#include <engine/CommandPlugin.h>
#include <scenehub/CommandHandler.h>

#include <QString>

#include <memory>

class JKClusterForm;

class Jkmanalysis : public e3d::CommandPlugin, public CXCommandHandler
{
    Q_OBJECT
public:
    Jkmanalysis();
    ~Jkmanalysis() override;
    void Execute() override;
    void InitInstance() override {}
    void ExitInstance() override {}

    JKClusterForm* form() const { return m_form.get(); }

signals:
    void sendAddColor(QString name);

public slots:
    void clusterFoucus(int id, float x, float y, float z);
    void removeOrAddClusterNode(int id, int mode);

private:
    // A new obstacle dock for the analysis, docked on the right.
    void showForm(const QString& analysis, const QString& cloud, const QString& limitPath,
                  const QString& groupPath, bool reuse);
    // The cloud read again by the host and its layer's flagged points in red.
    void addColor(const QString& cloud, const QString& analysis);

    int m_analysisNumber = 1;
    std::unique_ptr<JKClusterForm> m_form;
};
