/*
 * Gathers the resources and script functions that copied elements refer to, plans how they join a
 * destination document, and applies that plan. On copy, ids are collected from JSON values, then
 * referenced_assets loads the records and file bytes, following references inside symbol
 * documents. On paste, plan_asset_paste fixes the old-to-new id maps first and rewrites symbol
 * documents through them afterwards. The project stays untouched until
 * write_destination_asset_tables commits the records and hands the files to renamed_files, where
 * read_resource_bytes finds them.
 */
#include <algorithm>
#include <string>
#include <utility>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/model/resources/package_entries.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {
namespace {

// A negative or non-integer value is no reference, so -1 is neither collected nor remapped. Zero
// does count as an id.
std::optional<std::int64_t> reference_value(const json::Value& value) {
    auto id = value.as_integer();
    if (id && *id >= 0)
        return id;
    return std::nullopt;
}

// A record without the member is live, and so is one whose `deleted` holds something other than
// true.
bool is_deleted(const json::Value& record) {
    const json::Value* deleted = record.find("deleted");
    return deleted != nullptr && deleted->is_true();
}

const json::Array& resource_table(const json::Value& document) {
    return json::array_at_key(&document, "resources");
}

const json::Array& function_table(const json::Value& document) {
    return json::array_at_key(json::member_at(&document, "scripts"), "functions");
}

// The first match wins, and deleted records match too. The pointer refers into `table`, so it is
// good only while that array stays unchanged.
const json::Value* record_with_id(const json::Array& table, std::int64_t id) {
    for (const json::Value& record : table)
        if (json::integer_at(record, "id") == id)
            return &record;
    return nullptr;
}

// The extension a new file name keeps: after the last "." of the last path
// component, unless that dot opens it.
std::string_view file_extension(std::string_view name) {
    // Cutting at the slash first keeps dots in folder names out of it: `a.b/c` has no extension,
    // `x/photo.tar.gz` gives `gz`, and `.cfg` gives nothing.
    std::size_t slash = name.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return last.substr(dot + 1);
}

// The size is looked up first because it decides where the bytes go: up to and including
// memory_file_cap they are held in memory.
Result<FileBytes> read_container_bytes(ResourceSource& source, std::string_view name) {
    std::uint64_t size = KESMO_TRY(project_entry_size(source, name));
    if (size <= memory_file_cap)
        return FileBytes(KESMO_TRY(read_project_entry(source, name)));
    // Large media stay out of memory: streamed into a private file.
    FileBytesWriter writer = KESMO_TRY(FileBytesWriter::create(name));
    KESMO_TRY(stream_project_entry(source, name,
                                   [&](std::string_view piece) { return writer.write(piece); }));
    // Reached only once the whole entry has been streamed; an error above returns early, so no
    // partial content gets out.
    return std::move(writer).finish();
}

// Gives the full content as one string whichever form the bytes have, so a file kept out of memory
// is loaded whole here.
Result<std::string> bytes_text(const FileBytes& bytes) {
    if (const std::string* held = bytes.memory())
        return *held;
    return bytes.read();
}

} // namespace

// Starts at 0, so an empty table gives 0 and the first id handed out after it is 1. Records
// without an integer id are skipped.
std::int64_t largest_record_id(const json::Array& table) {
    std::int64_t largest = 0;
    for (const json::Value& record : table)
        if (auto id = json::integer_at(record, "id"))
            largest = std::max(largest, *id);
    return largest;
}

// Collecting and resolving both decide through this function, so a key added here is gathered on
// copy and remapped on paste alike. A resource key not listed here would keep its source id after
// a paste.
ReferenceKind reference_kind(std::string_view key) {
    if (key == "resourceId" || key == "imageResourceId" || key == "fontResourceId")
        return ReferenceKind::Resource;
    if (key == "function_id")
        return ReferenceKind::Function;
    return ReferenceKind::None;
}

// Walks arrays and objects to any depth. `ids` only grows, so calls for several elements can share
// one set.
void collect_referenced_ids(const json::Value& value, ReferencedIds& ids) {
    if (value.is_array()) {
        for (const json::Value& element : value.as_array())
            collect_referenced_ids(element, ids);
        return;
    }
    if (!value.is_object())
        return;
    for (const auto& [key, member] : value.as_object()) {
        ReferenceKind kind = reference_kind(key);
        if (kind != ReferenceKind::None) {
            if (auto id = reference_value(member)) {
                (kind == ReferenceKind::Resource ? ids.resources : ids.functions).insert(*id);
                // A valid id has nothing inside to walk. When the key matches but the value is
                // something else, such as an object, the walk goes on into it.
                continue;
            }
        }
        collect_referenced_ids(member, ids);
    }
}

// Finds a record's files by its resource type. An empty list is a valid answer and means the
// record travels without bytes. A type outside the switch is an error, so a record whose files are
// not understood is not copied incompletely.
Result<std::vector<std::string>> copied_resource_files(const json::Value& record) {
    std::int64_t type = KESMO_TRY(required_id_member(record, "type"));
    auto file_name = [&]() -> Result<std::vector<std::string>> {
        const json::Value* name = record.find("fileName");
        if (name == nullptr || !name->is_string())
            return fail("Missing resource filename");
        return std::vector<std::string>{name->as_string()};
    };
    switch (type) {
    case 0:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
        return file_name();
    case 1:
    case 2: {
        // An absent or non-array `fileNames` yields no files, but one non-string element in the
        // array fails the whole record.
        std::vector<std::string> names;
        const json::Value* list = record.find("fileNames");
        if (list == nullptr || !list->is_array())
            return names;
        for (const json::Value& name : list->as_array()) {
            if (!name.is_string())
                return fail("Invalid media filename");
            names.push_back(name.as_string());
        }
        return names;
    }
    case 5:
    case 6: {
        // With resourceType 1 or 3 there is no file to carry. Another value, or none, makes
        // `fileName` mandatory.
        auto kind = json::integer_at(record, "resourceType");
        if (kind == 1 || kind == 3)
            return std::vector<std::string>{};
        return file_name();
    }
    default:
        return fail("Unsupported copied resource type");
    }
}

// The first hit among file_set, renamed_files and the source wins, so content held by the project
// hides a container entry of the same name. The name check runs before any of them is consulted.
Result<FileBytes> read_resource_bytes(const ProjectState& project, ResourceSource& source,
                                      std::string_view name) {
    KESMO_TRY(check_project_resource_filename(name));
    if (auto sidecar = project.file_set.find(std::string(name)); sidecar != project.file_set.end())
        return FileBytes(sidecar->second.contents.str());
    if (auto pending = project.renamed_files.find(std::string(name));
        pending != project.renamed_files.end())
        return pending->second;
    return read_container_bytes(source, name);
}

// `pending` is a private copy used as the work list: reading a symbol adds the ids found in its
// document. If an element uses symbol 5, which uses symbol 8, which uses image 9, all three
// records end up in `assets`. One id without a record, or one unreadable file, fails the whole
// call.
Result<CopiedAssets> referenced_assets(const json::Value& document, ReferencedIds pending,
                                       const ProjectState& project, ResourceSource& source) {
    CopiedAssets assets;
    const json::Array& resources = resource_table(document);
    while (!pending.resources.empty()) {
        std::int64_t id = *pending.resources.begin();
        pending.resources.erase(pending.resources.begin());
        // Stops symbols that refer to each other, or to themselves, from being read again without
        // end.
        if (assets.resources.contains(id))
            continue;
        const json::Value* record = record_with_id(resources, id);
        if (record == nullptr)
            return fail("Missing referenced resource " + std::to_string(id));
        CopiedResource copied;
        copied.entry = *record;
        for (const std::string& name : KESMO_TRY(copied_resource_files(*record)))
            copied.files.insert_or_assign(name,
                                          KESMO_TRY(read_resource_bytes(project, source, name)));
        if (json::integer_at(*record, "type") == 3) {
            const json::Value* name = record->find("fileName");
            // For type 3, copied_resource_files has returned exactly this `fileName`, so `name` is
            // a string and its bytes are in the map.
            const FileBytes& bytes = copied.files.at(name->as_string());
            json::Value symbol = KESMO_TRY(json::parse(KESMO_TRY(bytes_text(bytes))));
            ReferencedIds inside;
            collect_referenced_ids(symbol, inside);
            pending.resources.insert(inside.resources.begin(), inside.resources.end());
            pending.functions.insert(inside.functions.begin(), inside.functions.end());
            // Moved only after both sets were merged into `pending`. The direct ids stay with the
            // record because symbol_signature and plan_asset_paste walk them again.
            copied.resource_ids = std::move(inside.resources);
            copied.function_ids = std::move(inside.functions);
            copied.document = std::move(symbol);
        }
        assets.resources.emplace(id, std::move(copied));
    }
    const json::Array& functions = function_table(document);
    // Functions wait until the loop above has ended, since any symbol may add to the set.
    // References inside function records are not followed.
    for (std::int64_t id : pending.functions) {
        const json::Value* record = record_with_id(functions, id);
        if (record == nullptr)
            return fail("Missing referenced function " + std::to_string(id));
        assets.functions.emplace(id, *record);
    }
    return assets;
}

// Records without a uuid, or with an empty one, match nothing, not even each other. Letter case
// makes no difference.
bool same_uuid(const json::Value& a, const json::Value& b) {
    const json::Value* x = a.find("uuid");
    const json::Value* y = b.find("uuid");
    if (x == nullptr || y == nullptr || !x->is_string() || !y->is_string())
        return false;
    const std::string& s = x->as_string();
    const std::string& t = y->as_string();
    return !s.empty() && text::equals_ignoring_ascii_case(s, t);
}

// Nothing is returned when either level is absent or the family is not a string, and callers then
// pass the record over as a web font.
std::optional<std::string> web_font_family(const json::Value& record) {
    const json::Value* family = json::member_at(json::member_at(&record, "googlefont"), "family");
    if (family == nullptr || !family->is_string())
        return std::nullopt;
    return family->as_string();
}

std::optional<std::string> name_member(const json::Value& record) {
    const json::Value* name = record.find("name");
    if (name == nullptr || !name->is_string())
        return std::nullopt;
    return name->as_string();
}

// `families` comes in with what the destination already has and gains the ones chosen here, so two
// copied fonts of one family yield a single id.
std::vector<std::int64_t> missing_web_fonts(const CopiedAssets& assets,
                                            std::set<std::string>& families) {
    std::vector<std::int64_t> fonts;
    for (std::int64_t id : assets.web_fonts) {
        auto found = assets.resources.find(id);
        if (found == assets.resources.end())
            continue;
        auto family = web_font_family(found->second.entry);
        if (!family || !families.insert(*family).second)
            continue;
        fonts.push_back(id);
    }
    return fonts;
}

// Describes what a symbol uses by uuid, because ids differ between documents. Resources are the
// direct ones only, while functions are gathered through nested symbols too. A direct resource or
// reachable function without a uuid gives no signature, and plan_asset_paste then finds no match
// for the symbol.
std::optional<SymbolSignature> symbol_signature(const CopiedAssets& assets, std::int64_t id) {
    auto symbol = assets.resources.find(id);
    if (symbol == assets.resources.end())
        return std::nullopt;
    SymbolSignature signature;
    for (std::int64_t used : symbol->second.resource_ids) {
        auto resource = assets.resources.find(used);
        if (resource == assets.resources.end())
            return std::nullopt;
        const json::Value* uuid = resource->second.entry.find("uuid");
        if (uuid == nullptr || !uuid->is_string())
            return std::nullopt;
        signature.resources.push_back(text::ascii_lowercase(uuid->as_string()));
    }
    // The ids were walked in the numbering of their own document, so the uuids need sorting before
    // two signatures can compare equal. Duplicates stay: two resources with one uuid count twice.
    std::ranges::sort(signature.resources);
    std::vector<std::int64_t> work{id};
    std::set<std::int64_t> visited;
    while (!work.empty()) {
        std::int64_t next = work.back();
        work.pop_back();
        // Guards against symbols that contain one another; without it the work list would never
        // empty.
        if (!visited.insert(next).second)
            continue;
        auto resource = assets.resources.find(next);
        if (resource == assets.resources.end())
            continue;
        for (std::int64_t function : resource->second.function_ids) {
            auto record = assets.functions.find(function);
            if (record == assets.functions.end())
                return std::nullopt;
            const json::Value* uuid = record->second.find("uuid");
            if (uuid == nullptr || !uuid->is_string())
                return std::nullopt;
            signature.functions.insert(text::ascii_lowercase(uuid->as_string()));
        }
        work.insert(work.end(), resource->second.resource_ids.begin(),
                    resource->second.resource_ids.end());
    }
    return signature;
}

// An HTML package takes one id per page, starting at its own: id 10 with 3 pages ends at 12. A
// package without pages still takes its own id.
Result<std::int64_t> html_package_last_id(std::int64_t id, const FileBytes& bytes) {
    std::vector<std::string> pages =
        KESMO_TRY(list_package_html_entries(KESMO_TRY(bytes_text(bytes))));
    if (pages.empty())
        return id;
    auto count = static_cast<std::int64_t>(pages.size());
    // Written as a subtraction so that the last id is not computed before it is known to fit. A
    // last id equal to the limit is accepted.
    if (id > largest_clipboard_id - (count - 1))
        return fail("No available HTML package IDs");
    return id + count - 1;
}

// Changes neither `destination` nor `project`, so an error at any step loses only the plan. The
// ids in `referenced` must be present in `assets`, or the call fails. New ids start above the
// largest in use, counted separately for resources and functions.
Result<PastedAssets> plan_asset_paste(const CopiedAssets& assets, const ProjectState& project,
                                      ResourceSource& source, const json::Value& destination,
                                      const ReferencedIds& referenced) {
    const json::Array& resources = resource_table(destination);
    const json::Array& functions = function_table(destination);

    std::set<std::string> families;
    // Deleted fonts are left out, so pasting text that uses a removed font brings it back as a new
    // record.
    for (const json::Value& record : resources)
        if (json::integer_at(record, "type") == 4 && !is_deleted(record))
            if (auto family = web_font_family(record))
                families.insert(*family);
    std::vector<std::int64_t> fonts = missing_web_fonts(assets, families);

    std::int64_t max_resource = largest_record_id(resources);
    // Packages occupy more ids than their records show, so their pages must be counted or a new
    // record could land on one. Package 20 with 4 pages holds 20 to 23, which makes 24 the next id
    // even if 20 is the largest in the table. Deleted packages count too. The files are not read
    // when no resource can be added.
    if (!referenced.resources.empty() || !fonts.empty()) {
        for (const json::Value& record : resources) {
            if (json::integer_at(record, "type") != 8)
                continue;
            const json::Value* name = record.find("fileName");
            if (name == nullptr || !name->is_string())
                return fail("Missing HTML package filename");
            FileBytes bytes = KESMO_TRY(read_resource_bytes(project, source, name->as_string()));
            std::int64_t id = KESMO_TRY(required_id_member(record, "id"));
            max_resource = std::max(max_resource, KESMO_TRY(html_package_last_id(id, bytes)));
        }
    }
    std::int64_t max_function = largest_record_id(functions);
    // The counter can be ahead of the table: with functions up to 4 and current_id 9, the next new
    // function gets 10.
    if (auto counter = json::integer_at(json::member_at(&destination, "scripts"), "current_id"))
        max_function = std::max(max_function, *counter);

    PastedAssets plan;
    std::set<std::int64_t> pending_resources = referenced.resources;
    std::set<std::int64_t> pending_functions = referenced.functions;
    std::vector<std::int64_t> added;
    // Takes the lowest copied id first and picks up ids queued along the way. An id is settled
    // once it is in resource_map, so symbols in a cycle are handled once.
    while (!pending_resources.empty()) {
        std::int64_t id = *pending_resources.begin();
        pending_resources.erase(pending_resources.begin());
        if (plan.resource_map.contains(id))
            continue;
        auto found = assets.resources.find(id);
        if (found == assets.resources.end())
            return fail("Copied resource is unavailable");
        const CopiedResource& copied = found->second;
        const json::Value* type = copied.entry.find("type");
        std::optional<std::int64_t> match;
        // A destination record can stand in for the copied one if it is live and has the same uuid
        // and type. Two records that both lack a type agree on it.
        for (const json::Value& record : resources) {
            const json::Value* record_type = record.find("type");
            if (!same_uuid(record, copied.entry) || is_deleted(record) ||
                (record_type == nullptr) != (type == nullptr) ||
                (type != nullptr && !(*record_type == *type)))
                continue;
            std::int64_t candidate = KESMO_TRY(required_id_member(record, "id"));
            if (!copied.document) {
                match = candidate;
                break;
            }
            // For a symbol the uuid alone is not enough: the resources and functions it uses must
            // match as well. If they differ, the search goes on, and without a match the symbol is
            // added as a new record.
            auto mine = symbol_signature(assets, id);
            if (!mine)
                continue;
            // Loads the candidate with everything it refers to, since its signature reaches into
            // nested symbols. An error here fails the paste instead of passing over the candidate.
            CopiedAssets theirs = KESMO_TRY(
                referenced_assets(destination, ReferencedIds{{candidate}, {}}, project, source));
            auto other = symbol_signature(theirs, candidate);
            if (other && *mine == *other) {
                match = candidate;
                break;
            }
        }
        // A reused record has its own dependencies in the destination, so those of the copied one
        // are not queued.
        if (match) {
            plan.resource_map[id] = *match;
            continue;
        }
        // Dependencies need their own match or new id, or resolve_clipboard_reference would fail
        // when the symbol is rewritten.
        pending_resources.insert(copied.resource_ids.begin(), copied.resource_ids.end());
        pending_functions.insert(copied.function_ids.begin(), copied.function_ids.end());
        added.push_back(id);
        if (max_resource >= largest_clipboard_id)
            return fail("No available clipboard IDs");
        std::int64_t new_id = max_resource + 1;
        if (json::integer_at(copied.entry, "type") == 8) {
            if (copied.files.empty())
                return fail("Missing HTML package contents");
            // Reserves ids for the pages: new_id 24 with 3 pages moves max_resource to 26, and the
            // next resource gets 27.
            max_resource = KESMO_TRY(html_package_last_id(new_id, copied.files.begin()->second));
        } else {
            max_resource = new_id;
        }
        plan.resource_map[id] = new_id;
    }
    for (std::int64_t id : fonts) {
        // A font that was also queued as a reference already has its id.
        if (plan.resource_map.contains(id))
            continue;
        if (max_resource >= largest_clipboard_id)
            return fail("No available clipboard IDs");
        ++max_resource;
        plan.resource_map[id] = max_resource;
        added.push_back(id);
    }

    // Function names are kept unique over the whole table, whereas the resource names below ignore
    // deleted records.
    std::set<std::string> function_names;
    for (const json::Value& record : functions)
        if (auto name = name_member(record))
            function_names.insert(*name);
    for (std::int64_t id : pending_functions) {
        auto found = assets.functions.find(id);
        if (found == assets.functions.end())
            return fail("Copied function is unavailable");
        const json::Value& copied = found->second;
        // The uuid alone decides: a matching function is reused as it stands, even if its other
        // members differ.
        auto same = std::ranges::find_if(
            functions, [&](const json::Value& record) { return same_uuid(record, copied); });
        if (same != functions.end()) {
            plan.function_map[id] = KESMO_TRY(required_id_member(*same, "id"));
            continue;
        }
        if (max_function >= largest_clipboard_id)
            return fail("No available clipboard IDs");
        json::Value record = copied;
        record.as_object().set("id", json::Value::integer(max_function + 1));
        auto name = name_member(record);
        if (!name)
            return fail("Missing function name");
        std::string candidate = *name;
        // Suffixes pile up here: with `run` and `run_0` taken, the result is `run_0_1`.
        for (std::int64_t n = 0; function_names.contains(candidate); ++n)
            candidate += "_" + std::to_string(n);
        function_names.insert(candidate);
        record.as_object().set("name", json::Value(candidate));
        ++max_function;
        plan.function_map[id] = max_function;
        plan.functions.push_back(std::move(record));
    }

    std::set<std::string> resource_names;
    for (const json::Value& record : resources)
        if (!is_deleted(record))
            if (auto name = name_member(record))
                resource_names.insert(*name);
    // Names in use come from the stored document and from files still pending in the project. The
    // container is asked separately for each file below.
    StoredDocument stored = KESMO_TRY(parse_stored_envelope(project.text.view()));
    std::set<std::string> used_files = KESMO_TRY(stored_resource_files(stored));
    for (const auto& [name, bytes] : project.renamed_files)
        used_files.insert(name);

    // Starts only when both maps are complete, because a symbol may refer to a resource whose id
    // was given out after its own. Everything in `added` was found in `assets` and mapped before,
    // so the `at` lookups succeed.
    for (std::int64_t id : added) {
        const CopiedResource& copied = assets.resources.at(id);
        json::Value record = copied.entry;
        json::Object& members = record.as_object();
        members.set("id", json::Value::integer(plan.resource_map.at(id)));
        // The copied record may itself be marked deleted, but the new one has to be live.
        members.set("deleted", json::Value(false));
        auto name = name_member(record);
        if (!name)
            return fail("Missing resource name");
        std::string candidate = *name;
        // The suffix goes on the copied name each time: with `Logo` and `Logo_1` taken, the result
        // is `Logo_2`.
        for (std::int64_t n = 1; resource_names.contains(candidate); ++n)
            candidate = *name + "_" + std::to_string(n);
        resource_names.insert(candidate);
        members.set("name", json::Value(candidate));
        for (const auto& [file, bytes] : copied.files) {
            std::string chosen = file;
            // A clash is settled without comparing contents: `photo.png` becomes a new uuid plus
            // `.png`, and the existing file keeps its name.
            bool taken = used_files.contains(file) || KESMO_TRY(project_entry_exists(source, file));
            if (taken) {
                chosen = new_uuid_text();
                if (std::string_view extension = file_extension(file); !extension.empty())
                    chosen += "." + std::string(extension);
            }
            // Covers later files in this loop too: a second resource with the same file name gets
            // a name of its own.
            used_files.insert(chosen);
            FileBytes content = bytes;
            if (copied.document) {
                // The ids are rewritten in a copy, as `assets` is const. The text can change
                // length, for example when id 9 becomes 10, so dataSize is set from the new text.
                json::Value symbol = *copied.document;
                KESMO_TRY(resolve_clipboard_reference(plan, symbol));
                std::string text = json::write_compact(symbol);
                members.set("dataSize",
                            json::Value::integer(static_cast<std::int64_t>(text.size())));
                content = FileBytes(std::move(text));
            }
            // The record must follow the file to its chosen name. In a list, every entry equal to
            // the old name is replaced, so repeated entries stay in step.
            if (json::Value* single = members.find("fileName");
                single != nullptr && single->is_string() && single->as_string() == file)
                *single = json::Value(chosen);
            if (json::Value* list = members.find("fileNames"); list != nullptr && list->is_array())
                for (json::Value& entry : list->as_array())
                    if (entry.is_string() && entry.as_string() == file)
                        entry = json::Value(chosen);
            plan.files.insert_or_assign(chosen, std::move(content));
        }
        plan.resources.push_back(std::move(record));
    }
    return plan;
}

// Works in place and stops at the first id without a mapping, with earlier members already
// changed. Pass a value that can be thrown away on failure, as plan_asset_paste does with its
// copy.
Result<void> resolve_clipboard_reference(const PastedAssets& plan, json::Value& value) {
    if (value.is_array()) {
        for (json::Value& element : value.as_array())
            KESMO_TRY(resolve_clipboard_reference(plan, element));
        return {};
    }
    if (!value.is_object())
        return {};
    for (auto& [key, member] : value.as_object()) {
        ReferenceKind kind = reference_kind(key);
        if (kind != ReferenceKind::None) {
            if (auto id = reference_value(member)) {
                const auto& map =
                    kind == ReferenceKind::Resource ? plan.resource_map : plan.function_map;
                auto found = map.find(*id);
                if (found == map.end())
                    return fail("Unresolved clipboard reference");
                // Each id is mapped once and not looked up again: with 3 mapped to 7 and 7 mapped
                // to 12, a 3 ends as 7. Running the function twice over one value would break
                // this.
                member = json::Value::integer(found->second);
                continue;
            }
        }
        KESMO_TRY(resolve_clipboard_reference(plan, member));
    }
    return {};
}

// The resource table has to exist already, while a null `scripts` or `functions` is filled with an
// empty container first. The records are copied out of the const plan, so nothing is lost from it
// if the edit fails.
Result<void> append_asset_records(const PastedAssets& plan, json::Value& document) {
    if (!plan.resources.empty()) {
        json::Array* table = json::array_at(&document, "resources");
        if (table == nullptr)
            return fail("Missing destination resource table");
        table->insert(table->end(), plan.resources.begin(), plan.resources.end());
    }
    if (!plan.functions.empty()) {
        json::Value& scripts = document.as_object()["scripts"];
        if (scripts.is_null())
            scripts = json::Object{};
        if (!scripts.is_object())
            return fail("Invalid destination script table");
        json::Value& table = scripts.as_object()["functions"];
        if (table.is_null())
            table = json::Array{};
        std::int64_t counter = json::integer_at(scripts, "current_id").value_or(0);
        if (!table.is_array())
            return fail("Invalid destination script table");
        table.as_array().insert(table.as_array().end(), plan.functions.begin(),
                                plan.functions.end());
        // The counter never goes down: with current_id 9 and a largest id of 6 it stays 9, and
        // with a largest id of 11 it becomes 11.
        scripts.as_object().set("current_id", json::Value::integer(std::max(
                                                  largest_record_id(table.as_array()), counter)));
    }
    return {};
}

// The bytes are moved out, so the map is cleared to keep a second call from storing moved-from
// content. A pending file of the same name is replaced.
void store_pasted_files(PastedAssets& plan, ProjectState& project) {
    for (auto& [name, bytes] : plan.files)
        project.renamed_files.insert_or_assign(name, std::move(bytes));
    plan.files.clear();
}

// Records go first: a failed edit returns before any file is stored, with the plan still whole.
// The id maps survive success, so references in pasted elements can still be resolved with this
// plan.
Result<void> write_destination_asset_tables(PastedAssets& plan, Project& project) {
    if (!plan.resources.empty() || !plan.functions.empty()) {
        auto outcome = KESMO_TRY(apply_manifest_edit(
            project, [&](json::Value& document) { return append_asset_records(plan, document); }));
        commit_without_history(project, outcome);
        // Emptied so that another call with this plan does not append the same records twice.
        plan.resources.clear();
        plan.functions.clear();
    }
    store_pasted_files(plan, project);
    return {};
}

// Stricter than the matching in plan_asset_paste, as the id must be equal too. After that, an
// equal uuid or full equality is enough.
bool table_has_equivalent(const json::Array& table, const json::Value& record) {
    const json::Value* id = record.find("id");
    for (const json::Value& candidate : table) {
        const json::Value* other = candidate.find("id");
        bool same_id = (id == nullptr && other == nullptr) ||
                       (id != nullptr && other != nullptr && *id == *other);
        if (!same_id || is_deleted(candidate))
            continue;
        if (same_uuid(candidate, record) || candidate == record)
            return true;
        // Symbols may also match when just uuid and name differ: a copy of the candidate takes
        // both from `record`, and all the rest must then be equal.
        if (json::integer_at(candidate, "type") == 3 && candidate.is_object()) {
            json::Value renamed = candidate;
            for (const char* key : {"uuid", "name"}) {
                const json::Value* theirs = record.find(key);
                renamed.as_object().set(key, theirs != nullptr ? *theirs : json::Value());
            }
            if (renamed == record)
                return true;
        }
    }
    return false;
}

// True means the copied records are already there under their own ids. Web fonts carried for their
// family alone are not required, and empty assets give true.
bool assets_already_present(const CopiedAssets& assets, const json::Value& destination) {
    const json::Array& resources = resource_table(destination);
    for (const auto& [id, copied] : assets.resources)
        if (!assets.web_fonts.contains(id) && !table_has_equivalent(resources, copied.entry))
            return false;
    const json::Array& functions = function_table(destination);
    for (const auto& [id, record] : assets.functions)
        if (!table_has_equivalent(functions, record))
            return false;
    return true;
}

} // namespace kesmo::project
