// The models the sample's item and unit types register in their own folders ("UNIT\", "ITEM\"...),
// built from the sample model descriptions: sample/models/registered/PATHS.txt names each data path
// and its description.
#include <sstream>
#include <string>
#include <vector>

#include "tools/build_data/anim_writer.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/mesh_file_writer.h"

namespace build_data {

void step_registered_models(Builder& b) {
  const std::string list = "models/registered/PATHS.txt";
  if (!b.source_exists(list)) return;
  std::istringstream lines(b.read_source(list));
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string at = list + ":" + std::to_string(number);
    std::istringstream words(line.substr(0, line.find('#')));
    std::string path, description, extra;
    if (!(words >> path)) continue;
    if (!(words >> description) || (words >> extra))
      throw BuildError(at + ": a line names a data path and a model description");
    const std::string source = "models/" + description + ".txt";
    if (!b.source_exists(source)) throw BuildError(at + ": no model description " + source);
    ModelDescription d = parse_model_description(b.read_source(source), source);
    d.path = path;
    b.write(path + (d.skinned ? ".AM1" : ".SMO"), write_mesh_file(build_model_mesh(d, 0), d.version));
    if (d.skinned) {
      std::vector<std::string> names;
      std::vector<int> parents;
      for (const BoneDescription& bone : d.bones) {
        names.push_back(bone.name);
        parents.push_back(bone.parent);
      }
      b.write(path + ".AM3", write_am3(names, parents));
    }
  }
}

}  // namespace build_data
