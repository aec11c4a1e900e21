// The building models near a height-control centre and their highlight.
//
// Candidates are the OBJManage::CModel nodes below a building group whose
// bounding sphere is larger than 8 m and whose centre lies within a
// gathering radius of the control point; each keeps its distance here (the
// model's name is left alone). A candidate within the area radius whose
// height (its bounding box in its own frame, without its placing matrix)
// reaches the control height gets the yellow highlight material; the
// material it had before comes back when the highlight goes.
#pragma once

#include <osg/Material>
#include <osg/Node>
#include <osg/StateAttribute>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <vector>

namespace sightline {

class HeightControlCandidates
{
public:
    HeightControlCandidates();
    ~HeightControlCandidates();
    HeightControlCandidates(const HeightControlCandidates&) = delete;
    HeightControlCandidates& operator=(const HeightControlCandidates&) = delete;

    // Takes the highlight off the current candidates and gathers anew.
    void gather(osg::Node* buildings, const osg::Vec3d& centre, double radius);
    // Highlights the candidates within radius that are at least height
    // tall; the others lose the highlight.
    void highlight(double radius, double height);
    // Every highlight off (the candidates stay).
    void clearHighlights();

    size_t size() const { return m_candidates.size(); }
    // Whether a node carries the highlight now.
    bool isHighlighted(const osg::Node* node) const;
    // The height of a model as the highlight measures it.
    static double modelHeight(osg::Node* model);

private:
    struct Candidate
    {
        osg::ref_ptr<osg::Node> node;
        double distance = 0;
        bool lit = false;
        osg::ref_ptr<osg::StateAttribute> previous; // the material before the highlight
        osg::StateAttribute::OverrideValue previousValue = 0;
    };
    void light(Candidate& c);
    void unlight(Candidate& c);

    std::vector<Candidate> m_candidates;
    osg::ref_ptr<osg::Material> m_material;
};

} // namespace sightline
