DELETE FROM field_file_data WHERE field_value_id IN (SELECT entity_id FROM entity_data WHERE entity_type = (SELECT id FROM types_entity WHERE entity_type = 'file'));
DELETE FROM field_name_data WHERE entity_id IN (SELECT entity_id FROM entity_data WHERE entity_type = (SELECT id FROM types_entity WHERE entity_type = 'file'));
DELETE FROM field_blob_data WHERE entity_id IN (SELECT entity_id FROM entity_data WHERE entity_type = (SELECT id FROM types_entity WHERE entity_type = 'file'));
