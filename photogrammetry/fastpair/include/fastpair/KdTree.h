// A kd-tree over SIFT features and the approximate k-nearest-neighbour
// search in best-bin-first order with a limit on the leaves examined. The
// tree splits on the descriptor dimension of largest variance at its median
// (median of medians); it refers to runs of the caller's feature array,
// which it reorders in place and which must outlive it. A search writes
// working records into the `workData` of the features it examines and
// restores them before it returns, so two searches on one tree must not
// run at the same time.
#pragma once

#include "fastpair/CpuSift.h"

struct FASTPAIR_EXPORT KdNode
{
    int splitDim = -1;
    double splitValue = 0.0;
    int isLeaf = 0;
    SiftFeature* features = nullptr;   // first record of the node's run
    int count = 0;
    KdNode* left = nullptr;            // values at most splitValue
    KdNode* right = nullptr;           // larger values
};

// Working record of a search, kept in a feature's workData.
struct BbfNeighbourData
{
    double distSq = 0.0;
    void* savedData = nullptr;
};

// Binary min-heap of tree nodes on integer keys.
struct MinPQ
{
    struct Entry
    {
        KdNode* data = nullptr;
        int key = 0;
    };
    Entry* entries = nullptr;
    int capacity = 0;
    int count = 0;
};

// The root of a tree over the n features; null for a null array or n <= 0.
FASTPAIR_EXPORT KdNode* BuildKdTree(SiftFeature* features, int n);
// Up to k nearest features of `query` by FeatureDescrDistSq, nearest first
// (an earlier-examined feature stays ahead of an equally near one),
// examining at most maxChecks leaves. `*neighbours` receives an array of k
// pointers allocated with the C allocator (free() it), slots past the
// count null. Returns the count, or -1 (with `*neighbours` null) on a null
// argument, a split dimension beyond the query's descriptor or a failed
// allocation.
FASTPAIR_EXPORT int SearchKdTreeBbf(KdNode* root, SiftFeature* query, int k, SiftFeature*** neighbours, int maxChecks);
FASTPAIR_EXPORT void ReleaseKdTree(KdNode* root);

FASTPAIR_EXPORT MinPQ* MinPQCreate();
// 0 on success; 1 when the queue cannot grow (its entries are then released).
FASTPAIR_EXPORT int MinPQInsert(MinPQ* queue, KdNode* node, int key);
// The node of the smallest key; null when the queue is empty.
FASTPAIR_EXPORT KdNode* MinPQExtractMin(MinPQ* queue);
FASTPAIR_EXPORT void MinPQRelease(MinPQ** queue);
