// kd-tree construction, best-bin-first search and its priority queue.
#include "fastpair/KdTree.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Capacity of a new queue; MinPQInsert doubles it when full, from 512 to 1024 and so on.
constexpr int kInitialQueue = 512;

// Insertion sort of values [first, last).
void insertionSort(std::vector<double>& v, size_t first, size_t last)
{
    for (size_t i = first + 1; i < last; ++i) {
        const double x = v[i];
        size_t j = i;
        while (j > first && v[j - 1] > x) {
            v[j] = v[j - 1];
            --j;
        }
        v[j] = x;
    }
}

// Puts the values at most `pivot` first and one equal to it last among
// them; returns its index.
size_t partitionValues(std::vector<double>& v, double pivot)
{
    // Everything up to b is at most pivot, and p is the place of the latest value equal to it.
    // Later swaps only touch slots above the current b, so p stays valid until the final swap. The
    // pivot must occur in v, or p stays -1.
    long b = -1, p = -1;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] <= pivot) {
            ++b;
            std::swap(v[size_t(b)], v[i]);
            if (v[size_t(b)] == pivot)
                p = b;
        }
    std::swap(v[size_t(p)], v[size_t(b)]);
    return size_t(b);
}

// The value of rank r (0-based) among the values, by median of medians.
double selectRank(std::vector<double> v, size_t r)
{
    const size_t m = v.size();
    if (m == 1)
        return v[0];
    const size_t full = m / 5, rest = m % 5;
    for (size_t g = 0; g < full; ++g)
        insertionSort(v, 5 * g, 5 * g + 5);
    insertionSort(v, m - rest, m);
    std::vector<double> medians;
    for (size_t g = 0; g < full; ++g)
        medians.push_back(v[5 * g + 2]);
    // The short last group gives its lower median: with m = 9, rest is 4 and the index is 9 - 1 -
    // 2 = 6, the second of the sorted values at 5 to 8.
    if (rest != 0)
        medians.push_back(v[m - 1 - rest / 2]);
    const double pivot = selectRank(medians, (medians.size() - 1) / 2);
    const size_t j = partitionValues(v, pivot);
    if (r == j)
        return pivot;
    if (r < j)
        return selectRank(std::vector<double>(v.begin(), v.begin() + long(j)), r);
    return selectRank(std::vector<double>(v.begin() + long(j) + 1, v.end()), r - j - 1);
}

// Splits the node on the dimension in which its descriptors vary most, at their lower median, and
// recurses into both halves. It reorders the features in place so that each child is a contiguous
// slice of the parent's array.
void expand(KdNode* node)
{
    if (node->count <= 1) {
        node->isLeaf = 1;
        return;
    }
    SiftFeature* f = node->features;
    const int n = node->count;
    const int dims = f[0].descrLength;
    int best = 0;
    double bestVar = 0.0;
    for (int j = 0; j < dims; ++j) {
        double mean = 0.0;
        for (int i = 0; i < n; ++i)
            mean += f[i].descr[j];
        mean /= n;
        double var = 0.0;
        for (int i = 0; i < n; ++i)
            var += (f[i].descr[j] - mean) * (f[i].descr[j] - mean);
        var /= n;
        if (var > bestVar) {
            bestVar = var;
            best = j;
        }
    }
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = f[i].descr[best];
    node->splitDim = best;
    // With n = 4 this is rank 1, the second smallest, so the values 1, 3, 5, 9 split at 3 into two
    // and two.
    node->splitValue = selectRank(values, size_t(n - 1) / 2);

    int b = -1, p = -1;
    for (int i = 0; i < n; ++i)
        if (f[i].descr[best] <= node->splitValue) {
            ++b;
            std::swap(f[b], f[i]);
            if (f[b].descr[best] == node->splitValue)
                p = b;
        }
    std::swap(f[p], f[b]);
    // No value lies above the median, as with 1, 7, 7, and a split would leave the right child
    // empty; the node stays a leaf with several features.
    if (b == n - 1) {
        node->isLeaf = 1;
        return;
    }
    node->left = new KdNode;
    node->left->features = f;
    node->left->count = b + 1;
    node->right = new KdNode;
    node->right->features = f + b + 1;
    node->right->count = n - b - 1;
    expand(node->left);
    expand(node->right);
}

BbfNeighbourData* workOf(SiftFeature* f) { return static_cast<BbfNeighbourData*>(f->workData); }

// Gives the feature its saved workData back and frees the working record.
void restore(SiftFeature* f)
{
    BbfNeighbourData* d = workOf(f);
    f->workData = d->savedData;
    std::free(d);
}

// Puts f into the sorted neighbour array of n (out of k); returns 1 when
// the array grew, 0 when it did not.
int insertNeighbour(SiftFeature* f, SiftFeature** nbrs, int n, int k)
{
    if (n == 0) {
        nbrs[0] = f;
        return 1;
    }
    const double d = workOf(f)->distSq;
    const double last = workOf(nbrs[n - 1])->distSq;
    int result;
    if (d >= last) {
        // A full array turns f away. Its record has to go back here, because the closing loop of
        // the search only reaches features that are in the array.
        if (n == k) {
            restore(f);
            return 0;
        }
        nbrs[n] = f;
        return 1;
    }
    if (n < k) {
        nbrs[n] = nbrs[n - 1];
        result = 1;
    } else {
        restore(nbrs[n - 1]);
        result = 0;
    }
    // Starts below the last slot, whose old entry has been moved or restored. With distances 4 and
    // 9, k = 3 and 6 arriving, 9 moves to slot 2, 4 stays and 6 lands in slot 1.
    int i = n - 2;
    while (i >= 0 && workOf(nbrs[i])->distSq > d) {
        nbrs[i + 1] = nbrs[i];
        --i;
    }
    nbrs[i + 1] = f;
    return result;
}

// Lowers the key of entry i and moves it up past parents with larger keys; a key above the current
// one is ignored.
void decreaseKey(MinPQ::Entry* e, int i, int key)
{
    if (key > e[i].key)
        return;
    e[i].key = key;
    while (i > 0 && e[i].key < e[(i - 1) / 2].key) {
        std::swap(e[i], e[(i - 1) / 2]);
        i = (i - 1) / 2;
    }
}

// Moves entry i down, swapping it with its smaller child, until neither child has a smaller key;
// both subtrees must already be heaps.
void restoreHeap(MinPQ::Entry* e, int count, int i)
{
    for (;;) {
        const int l = 2 * i + 1, r = 2 * i + 2;
        int smallest = (l < count && e[l].key < e[i].key) ? l : i;
        if (r < count && e[r].key < e[smallest].key)
            smallest = r;
        if (smallest == i)
            return;
        std::swap(e[i], e[smallest]);
        i = smallest;
    }
}

} // namespace

// The nodes point into the caller's array, which is reordered here, so it must outlive the tree
// and must not be moved or re-sorted meanwhile.
KdNode* BuildKdTree(SiftFeature* features, int n)
{
    if (!features || n <= 0)
        return nullptr;
    KdNode* root = new KdNode;
    root->features = features;
    root->count = n;
    expand(root);
    return root;
}

// Frees the nodes only; the features stay with the caller.
void ReleaseKdTree(KdNode* root)
{
    if (!root)
        return;
    ReleaseKdTree(root->left);
    ReleaseKdTree(root->right);
    delete root;
}

// Finds up to k approximate nearest neighbours, sorted by ascending squared distance, and returns
// their number, or -1 on failure. At most maxChecks leaves are examined. While it runs, workData
// of the visited features holds search records, so two searches must not share a tree at once. The
// array comes from calloc and is the caller's to free.
int SearchKdTreeBbf(KdNode* root, SiftFeature* query, int k, SiftFeature*** neighbours, int maxChecks)
{
    if (!neighbours || !query || !root || k <= 0)
        return -1;
    *neighbours = nullptr;
    auto** nbrs = static_cast<SiftFeature**>(std::calloc(size_t(k), sizeof(SiftFeature*)));
    MinPQ* queue = MinPQCreate();
    int n = 0;
    auto fail = [&]() {
        MinPQRelease(&queue);
        for (int i = 0; i < n; ++i)
            restore(nbrs[i]);
        std::free(nbrs);
        *neighbours = nullptr;
        return -1;
    };
    if (!nbrs || !queue || MinPQInsert(queue, root, 0) != 0)
        return fail();
    int t = 0;
    while (queue->count > 0 && t < maxChecks) {
        KdNode* node = MinPQExtractMin(queue);
        if (!node)
            return fail();
        // Goes down to the leaf on the query's side and queues the other child at each step, keyed
        // by the distance to the split: split value 40 and query value 55 queue the left child
        // with key 15. Smaller keys are visited first.
        while (node && !node->isLeaf) {
            if (node->splitDim >= query->descrLength)
                return fail();
            const double qv = query->descr[node->splitDim];
            // Descriptor values are whole numbers: the truncation loses nothing.
            const int key = int(std::fabs(node->splitValue - qv));
            KdNode* other;
            if (qv <= node->splitValue) {
                other = node->right;
                node = node->left;
            } else {
                other = node->left;
                node = node->right;
            }
            if (MinPQInsert(queue, other, key) != 0)
                return fail();
        }
        if (!node)
            return fail();
        for (int i = 0; i < node->count; ++i) {
            SiftFeature* f = node->features + i;
            auto* d = static_cast<BbfNeighbourData*>(std::calloc(1, sizeof(BbfNeighbourData)));
            if (!d)
                return fail();
            d->distSq = FeatureDescrDistSq(*query, *f);
            d->savedData = f->workData;
            f->workData = d;
            n += insertNeighbour(f, nbrs, n, k);
        }
        ++t;
    }
    MinPQRelease(&queue);
    for (int i = 0; i < n; ++i)
        restore(nbrs[i]);
    *neighbours = nbrs;
    return n;
}

MinPQ* MinPQCreate()
{
    auto* q = static_cast<MinPQ*>(std::calloc(1, sizeof(MinPQ)));
    if (!q)
        return nullptr;
    q->entries = static_cast<MinPQ::Entry*>(std::calloc(kInitialQueue, sizeof(MinPQ::Entry)));
    q->capacity = q->entries ? kInitialQueue : 0;
    return q;
}

int MinPQInsert(MinPQ* q, KdNode* node, int key)
{
    if (!q)
        return 1;
    if (q->count == q->capacity) {
        const size_t grown = q->capacity > 0 ? size_t(q->capacity) * 2 : size_t(kInitialQueue);
        auto* e = static_cast<MinPQ::Entry*>(std::realloc(q->entries, grown * sizeof(MinPQ::Entry)));
        if (!e) {
            // A failed realloc leaves the old block allocated, so it is freed here; the queue is
            // then empty but can still go to MinPQRelease.
            std::free(q->entries);
            q->entries = nullptr;
            q->capacity = 0;
            q->count = 0;
            return 1;
        }
        q->entries = e;
        q->capacity = int(grown);
    }
    q->entries[q->count].data = node;
    // Starting from the largest key lets decreaseKey accept any key and move the entry into place.
    q->entries[q->count].key = INT_MAX;
    decreaseKey(q->entries, q->count, key);
    ++q->count;
    return 0;
}

KdNode* MinPQExtractMin(MinPQ* q)
{
    if (!q || q->count < 1)
        return nullptr;
    KdNode* data = q->entries[0].data;
    --q->count;
    q->entries[0] = q->entries[q->count];
    restoreHeap(q->entries, q->count, 0);
    return data;
}

void MinPQRelease(MinPQ** q)
{
    if (!q || !*q)
        return;
    std::free((*q)->entries);
    std::free(*q);
    *q = nullptr;
}
