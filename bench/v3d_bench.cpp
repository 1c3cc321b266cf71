// The vector-math library's SSE and scalar variants side by side: skinning, matrix products and point
// transforms over arrays. The library files are taken from TESS_BIN_DIR, else from the folder above
// this program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/v3d_lib.h"
#include "platform/os/dynlib.h"

namespace {

// Each variant gets its own data set, built through its own function table from the same random
// seed, so both work on equal random inputs. The three timed functions take a table and a data set
// by pointer, and `main` registers them once per variant before running any.
constexpr int kVertices = 10000;
constexpr int kBones = 32;
constexpr int kArray = 10000;

// `positions`, `normals`, `out_points` and `out` receive results and are sized beforehand, as the
// timed calls write straight into them; the other arrays are only read while timing.
struct Data {
  std::vector<SkinVertex> skin;
  std::vector<D3DMATRIX> bones;
  std::vector<D3DVECTOR> positions, normals, points, out_points;
  std::vector<D3DMATRIX> a, b, out;
};

D3DMATRIX random_matrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  D3DMATRIX m;
  for (auto& row : m.m)
    for (float& f : row) f = d(rng);
  // A fourth column of 0, 0, 0, 1 keeps the matrix affine; the translation in the last row stays
  // random.
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  return m;
}

Data make_data(const V3dTable& t) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-5.0f, 5.0f);
  Data data;
  data.skin.resize(kVertices);
  for (int i = 0; i < kVertices; ++i) {
    t.skin_vertex_init(&data.skin[i]);
    for (int k = 0; k < 2; ++k) {
      D3DVECTOR p{d(rng), d(rng), d(rng)}, n{d(rng), d(rng), d(rng)};
      // Two bones per vertex, seven apart and wrapped, with weights 0.3 and 0.7: vertex 30 gets
      // bones 30 and 5 (37 % 32).
      t.skin_vertex_add_bone(&data.skin[i], (i + k * 7) % kBones, &p, &n, 0.3f + 0.4f * k);
    }
    t.skin_vertex_normalize(&data.skin[i]);
  }
  for (int i = 0; i < kBones; ++i) data.bones.push_back(random_matrix(rng));
  data.positions.resize(kVertices);
  data.normals.resize(kVertices);
  for (int i = 0; i < kArray; ++i) data.points.push_back({d(rng), d(rng), d(rng)});
  data.out_points.resize(kArray);
  for (int i = 0; i < 1000; ++i) {
    data.a.push_back(random_matrix(rng));
    data.b.push_back(random_matrix(rng));
  }
  data.out.resize(1000);
  return data;
}

void bench_skin(benchmark::State& state, const V3dTable* t, Data* data) {
  for (auto _ : state) {
    t->skin_deform(kVertices, data->positions.data(), sizeof(D3DVECTOR), data->normals.data(),
                   sizeof(D3DVECTOR), data->skin.data(), sizeof(SkinVertex), data->bones.data(),
                   sizeof(D3DMATRIX));
    // The results are never read, so these two calls make the compiler treat the buffers as used
    // and the writes as needed.
    benchmark::DoNotOptimize(data->positions.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void bench_matrix_multiply(benchmark::State& state, const V3dTable* t, Data* data) {
  // `b` and `out` have the same length as `a`, so one index serves all three.
  const size_t n = data->a.size();
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) t->matrix_multiply(&data->out[i], &data->a[i], &data->b[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void bench_point_transform(benchmark::State& state, const V3dTable* t, Data* data) {
  // One matrix serves all the points, so a pass walks only the two point arrays.
  const D3DMATRIX& m = data->bones[3];
  for (auto _ : state) {
    for (int i = 0; i < kArray; ++i) t->point_transform(&data->out_points[i], &data->points[i], &m);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kArray);
}

std::string library_folder() {
  const char* env = std::getenv("TESS_BIN_DIR");
  // An empty variable counts as unset. The result ends in a slash, since `main` appends the bare
  // file name.
  if (env && *env) return std::string(env) + "/";
  return executable_folder() + "../";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The registered benchmarks keep pointers into both arrays, which must stay in place, with the
  // libraries open, until the run ends.
  static V3dModule modules[2];
  static Data data[2];
  const char* names[2] = {"SSE", "X87"};
  const char* files[2] = {"V3D_SSE.DLL", "V3D_X87.DLL"};
  for (int i = 0; i < 2; ++i) {
    std::string path = library_folder() + files[i];
    // Either library failing to load ends the program before anything is measured.
    if (!modules[i].open(path)) {
      std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), modules[i].error().c_str());
      return 1;
    }
    data[i] = make_data(modules[i].table());
  }
  // One loop per operation registers its SSE and X87 rows next to each other.
  for (int i = 0; i < 2; ++i) {
    const V3dTable* t = &modules[i].table();
    benchmark::RegisterBenchmark((std::string("skin_deform/") + names[i]).c_str(), bench_skin, t, &data[i]);
  }
  for (int i = 0; i < 2; ++i) {
    const V3dTable* t = &modules[i].table();
    benchmark::RegisterBenchmark((std::string("matrix_multiply/") + names[i]).c_str(), bench_matrix_multiply,
                                 t, &data[i]);
  }
  for (int i = 0; i < 2; ++i) {
    const V3dTable* t = &modules[i].table();
    benchmark::RegisterBenchmark((std::string("point_transform/") + names[i]).c_str(), bench_point_transform,
                                 t, &data[i]);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
