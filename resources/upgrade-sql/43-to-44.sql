UPDATE types_entity SET entity_type = 'calendar' WHERE entity_type = 'payment';
