/*
 * Points an element at another resource and keeps the members that depend on it in step. The
 * overload taking a project only supplies a way to list resources; the other one takes the request
 * out of the change, checks it against the element's type, finds the resource and writes the
 * result. Each check comes before the first write to the element, so a refused request leaves the
 * element as it was, although its members are already gone from the change.
 */
#include <algorithm>
#include <array>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/elements/element_source.hpp>
#include <kesmo/project/model/resources/describe.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/records/value_checks.hpp>

namespace kesmo::project {

namespace {

// The position of a label is the code stored in the element, and inline_svg must stay the position
// of its label.
constexpr std::array<std::string_view, 3> image_type_labels{"background", "img", "inline_svg"};
constexpr std::size_t inline_svg = 2;

// No result means that the element has no type or one that takes no resource, and
// update_element_source refuses both.
std::optional<std::string_view> resource_kind_of(std::optional<ElementType> type) {
    if (!type)
        return std::nullopt;
    switch (*type) {
    case ElementType::Image:
        return "image";
    case ElementType::Audio:
        return "audio";
    case ElementType::Video:
        return "video";
    case ElementType::HtmlWidget:
        return "html_widget";
    case ElementType::Symbol:
        return "symbol";
    default:
        return std::nullopt;
    }
}

bool is_svg_file(const json::Value& description) {
    const json::Value* name = description.find("file_name");
    return name != nullptr && name->is_string() && is_svg_file_name(name->as_string());
}

const json::Value* description_of(const json::Value& list, std::optional<std::int64_t> id) {
    // The test for a missing id matters: two empty optionals compare equal, so without it a
    // description whose id is not an integer would match.
    if (!id || !list.is_array())
        return nullptr;
    for (const json::Value& description : list.as_array())
        if (const json::Value* resource_id = description.find("resource_id");
            resource_id != nullptr && resource_id->as_integer() == id)
            return &description;
    return nullptr;
}

} // namespace

Result<json::Value> list_element_resources(const Project& project,
                                           const std::filesystem::path& project_path,
                                           std::optional<std::string_view> kind,
                                           std::optional<std::int64_t> current_symbol,
                                           std::optional<std::int64_t> only_id) {
    const json::Value manifest = KESMO_TRY(read_manifest(project));
    static const json::Value none;
    const json::Value* document = manifest.find("document");
    ResourceQuery query;
    // Without a kind the query keeps its default.
    if (kind)
        query.kind = std::string(*kind);
    query.current_symbol = current_symbol;
    query.only_id = only_id;
    query.media_details = true;
    return describe_resources(project, project_path, document != nullptr ? *document : none, query);
}

Result<json::Value> html_entry_point(const json::Value& resource, const json::Value* asked) {
    const json::Value* type = resource.find("type");
    if (type == nullptr || !type->is_string() || type->as_string() != "html_package") {
        // Asking for no entry point, or for an empty one, is fine for a resource that is not a
        // package; the answer is then empty text.
        if (asked == nullptr || (asked->is_string() && asked->as_string().empty()))
            return json::Value("");
        return fail("This resource does not have an HTML entry point");
    }
    const json::Value* entries = resource.find("entry_points");
    if (entries == nullptr || !entries->is_array() || entries->as_array().empty())
        return fail("The package has no HTML entries");
    // With entries "index.html" and "help.html", no request gives "index.html", while a request
    // for "about.html" fails below.
    if (asked == nullptr)
        return entries->as_array().front();
    const auto& list = entries->as_array();
    if (std::find(list.begin(), list.end(), *asked) == list.end())
        return fail("Unknown HTML entry point");
    return *asked;
}

Result<void> update_element_source(const Project& project,
                                   const std::filesystem::path& project_path, json::Value& element,
                                   json::Value& change) {
    // The callback captures by reference, which is enough because the list is asked for during
    // this call.
    return update_element_source(
        element, change, [&](std::string_view kind, std::optional<std::int64_t> only_id) {
            return list_element_resources(project, project_path, kind, std::nullopt, only_id);
        });
}

Result<void> update_element_source(json::Value& element, json::Value& change,
                                   const ElementResourceList& list) {
    // 1-2. The element's type, and the three members out of the change.
    const std::optional<ElementType> type = element_type_of(element);
    // Taking the members out leaves the change with only the fields that are handled elsewhere.
    const auto given_id = take_member(change, "resource_id");
    const auto image_type = take_member(change, "image_type");
    const auto entry_point = take_member(change, "entry_point");
    if (!given_id && !image_type && !entry_point)
        return {};

    // 3-5. What the element's type takes.
    if (image_type && type != ElementType::Image)
        return fail("This element does not take image_type");
    if (entry_point && type != ElementType::HtmlWidget)
        return fail("This element does not take entry_point");
    const auto kind = resource_kind_of(type);
    if (!kind)
        return fail("This element does not take a resource");
    // The resource becomes the widget's source, so a url or srcdoc in the same change would
    // compete with it.
    if (type == ElementType::HtmlWidget && (change.find(keys::element::url) != nullptr ||
                                            change.find(keys::element::srcdoc) != nullptr))
        return fail("Choose one HTML widget source");

    // 6-8. The resource, among the resources of the kind.
    const std::optional<std::int64_t> id =
        given_id ? given_id->as_integer() : integer_at(element, keys::element::resource_id);
    // A given id that is not an integer ends here too; it does not fall back to the stored one.
    // The stored id serves when only image_type or entry_point is given.
    if (!id)
        return fail("Missing resource ID");
    // An image needs the full list, because the old resource is looked up in it further down to
    // see whether it was an SVG. For the other kinds the one id is enough.
    const bool whole_list = type == ElementType::Image;
    const json::Value resources = KESMO_TRY(list(*kind, whole_list ? std::nullopt : id));
    const json::Value* resource = description_of(resources, id);
    if (resource == nullptr)
        return fail("Missing or incompatible resource");
    // Read before the new id is written at the end; afterwards the two could not be told apart.
    const std::optional<std::int64_t> old_id = integer_at(element, keys::element::resource_id);
    const bool same_resource = old_id == id;

    // 9. What goes with the resource; checked before anything is written.
    json::Object& record = element.as_object();
    switch (*type) {
    case ElementType::HtmlWidget: {
        const json::Value* asked = entry_point ? &*entry_point : nullptr;
        std::optional<json::Value> kept;
        // If the resource stays the same and the widget already uses it, the chosen entry point is
        // kept instead of going back to the first one. It still has to be among the package's
        // entries.
        if (!entry_point && same_resource &&
            integer_at(element, keys::element::html_widget_type) == 1)
            if (const json::Value* selected = element.find(keys::element::html_selected);
                selected != nullptr && selected->is_string())
                kept = *selected;
        if (kept)
            asked = &*kept;
        json::Value entry = KESMO_TRY(html_entry_point(*resource, asked));
        record.set(keys::element::html_selected, std::move(entry));
        record.set(keys::element::html_widget_type, json::Value::integer(1));
        record.set(keys::element::useresource, true);
        // Clearing srcdoc and url leaves the resource as the widget's only source.
        record.set(keys::element::srcdoc, "");
        record.erase(keys::element::url);
        break;
    }
    case ElementType::Audio:
    case ElementType::Video:
        // The length and speechSource go with the old recording, so they change only when the
        // resource does. Without a known length, an empty value replaces the old one.
        if (!same_resource) {
            const json::Value* duration = resource->find("duration_ms");
            record.set(keys::element::duration, duration != nullptr ? *duration : json::Value());
            record.erase("speechSource");
        }
        break;
    case ElementType::Image:
        if (image_type) {
            const auto index = KESMO_TRY(expect_one_of(*image_type, image_type_labels));
            // An explicit type is tested against the new resource, so a request for "inline_svg"
            // together with a PNG fails.
            if (index == inline_svg && !is_svg_file(*resource))
                return fail("Inline SVG requires an SVG image");
            record.set(keys::element::image_type,
                       json::Value::integer(static_cast<std::int64_t>(index)));
        } else if (!same_resource && !is_svg_file(*resource)) {
            // Leaving an SVG for another kind of image: inline SVG no longer fits.
            const json::Value* old = description_of(resources, old_id);
            // If the old resource is no longer in the list, nothing shows that it was an SVG, and
            // the image type stays as it is.
            if (old != nullptr && is_svg_file(*old))
                record.set(keys::element::image_type, json::Value::integer(0));
        }
        break;
    default:
        break;
    }

    // 10. The resource itself.
    record.set(keys::element::resource_id, json::Value::integer(*id));
    return {};
}

} // namespace kesmo::project
